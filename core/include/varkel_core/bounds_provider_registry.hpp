#pragma once
// Which bounds provider answers for an entity, chosen by an ordered list of predicates,
// and one operation per question that first resolves the entity's world placement and
// local box. Filled while a board loads, then only read.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_core/world.hpp>

namespace varkel_core::bounds_provider_registry {

using components::BoundingBox;
using components::Transform;
using components::bounds_provider::BoundsProvider;
using components::bounds_provider::ChildTransforms;
using components::bounds_provider::ComponentTypes;
using components::bounds_provider::HandleHit;
using components::bounds_provider::HandleMode;
using components::bounds_provider::InlineText;
using components::bounds_provider::KeyInput;
using components::bounds_provider::SelectionBounds;
using components::bounds_provider::TransformGesture;
using entity::EntityId;
using preview::PreviewState;
using world::VoskWorld;

class BoundsProviderRegistry {
 public:
  using Matcher = std::function<bool(const VoskWorld&, EntityId)>;
  using ProviderHandle = std::shared_ptr<const BoundsProvider>;

  // ---- registration: the first matching entry in list order answers ----

  // Appends an entry for live entities that carry a C.
  template <class C>
  void register_for_component(ProviderHandle provider) {
    entries_.push_back({[](const VoskWorld& world, EntityId entity) { return world.get<C>(entity) != nullptr; },
                        std::move(provider)});
  }
  // Inserts an entry ahead of every entry already there.
  void register_matcher(Matcher matcher, ProviderHandle provider);
  // Appends an entry behind every entry already there: for what no kind answers.
  void register_fallback(Matcher matcher, ProviderHandle provider);

  // ---- lookup ----
  [[nodiscard]] const BoundsProvider* provider_for(const VoskWorld& world, EntityId entity) const;
  [[nodiscard]] ProviderHandle provider_arc_for(const VoskWorld& world, EntityId entity) const;
  // The in-place editing of the entity's kind; none without a provider or for a kind that is
  // not edited in place. It lives as long as the provider that holds it.
  [[nodiscard]] const InlineText* inline_text_for(const VoskWorld& world, EntityId entity) const;

  // ---- questions; each gives the stated answer when no provider matches, and the
  // geometric ones also when the entity lacks a Transform or a BoundingBox ----

  // None.
  [[nodiscard]] std::optional<BoundingBox> world_bounds(const VoskWorld& world, EntityId entity) const;
  // None.
  [[nodiscard]] std::optional<Vec2> rotation_pivot(const VoskWorld& world, EntityId entity) const;
  // None.
  [[nodiscard]] std::optional<SelectionBounds> selection_bounds(const VoskWorld& world, EntityId entity) const;
  // Under the given world placement: needs only the BoundingBox. None.
  [[nodiscard]] std::optional<SelectionBounds> selection_bounds_with_transform(const VoskWorld& world,
                                                                               EntityId entity,
                                                                               const Transform& transform) const;
  // False.
  [[nodiscard]] bool hit_test(const VoskWorld& world, EntityId entity, Vec2 point, float zoom) const;
  // None.
  [[nodiscard]] std::optional<HandleHit> hit_test_handle(const VoskWorld& world, EntityId entity, Vec2 point,
                                                         float zoom) const;
  // True.
  [[nodiscard]] bool allow_translate(const VoskWorld& world, EntityId entity) const;
  // True.
  [[nodiscard]] bool include_in_multi_selection_frame(const VoskWorld& world, EntityId entity) const;
  // False, or all eight handles.
  [[nodiscard]] bool corner_only_resize(const VoskWorld& world, EntityId entity) const;
  [[nodiscard]] HandleMode resize_handle_mode(const VoskWorld& world, EntityId entity) const;
  [[nodiscard]] bool supports_interactive(const VoskWorld& world, EntityId entity) const;
  [[nodiscard]] bool handles_own_selection(const VoskWorld& world, EntityId entity) const;
  [[nodiscard]] bool uses_dimension_resize(const VoskWorld& world, EntityId entity) const;
  [[nodiscard]] bool prevent_child_scale_during_resize(const VoskWorld& world, EntityId entity) const;
  // The point unchanged.
  Vec2 preview_handle_edit(const VoskWorld& world, EntityId entity, std::uint32_t handle, Vec2 point, float third,
                           PreviewState& preview) const;
  // Nothing.
  void clear_handle_edit_preview(const VoskWorld& world, EntityId entity, PreviewState& preview) const;
  // True at the first entity whose provider keeps the connector overlays; false.
  [[nodiscard]] bool preserve_connector_overlays(const VoskWorld& world, std::span<const EntityId> entities,
                                                 const PreviewState& preview) const;
  // None.
  [[nodiscard]] std::optional<std::string> interactive_commit_component(const VoskWorld& world,
                                                                        EntityId entity) const;
  // An empty list, also when the provider answers none.
  [[nodiscard]] ComponentTypes transform_snapshot_components(const VoskWorld& world, EntityId entity,
                                                             TransformGesture gesture) const;
  // An empty list, also when the provider answers none.
  [[nodiscard]] ChildTransforms get_child_preview_transforms(const VoskWorld& world, EntityId entity,
                                                             std::uint32_t handle, Vec2 point) const;

  // The entity to move editing to from the arrow key ("ArrowLeft", ...). None.
  [[nodiscard]] std::optional<EntityId> neighbor_entity(const VoskWorld& world, EntityId entity,
                                                        std::string_view arrow) const;
  // The edited text for the document's text authority. None.
  [[nodiscard]] std::optional<text::CanonicalTextEditContext> canonical_text_edit_context(
      const VoskWorld& world, EntityId entity) const;

  // The operations below may change the world; each holds its own handle to the provider
  // for the length of the call. Nothing, or false / none, without a provider, and those of
  // in-place editing also for a kind that is not edited in place.
  void apply_dimension_resize(VoskWorld& world, EntityId entity, float width, float height) const;
  void enter_interactive(VoskWorld& world, EntityId entity, std::optional<Vec2> local) const;
  void handle_double_click(VoskWorld& world, EntityId entity, std::optional<Vec2> local,
                           std::optional<Vec2> world_point) const;
  void exit_interactive(VoskWorld& world, EntityId entity) const;
  void start_drag_selection(VoskWorld& world, EntityId entity, Vec2 point) const;
  bool handle_key_input(VoskWorld& world, EntityId entity, const KeyInput& key) const;
  // Without a provider the seed is discarded.
  bool begin_edit_seeded(VoskWorld& world, EntityId entity, std::optional<std::string> seed) const;
  bool set_canonical_text_selection(VoskWorld& world, EntityId entity, text::TextPoint anchor,
                                    text::TextPoint focus) const;

 private:
  struct Entry {
    Matcher matcher;
    ProviderHandle provider;
  };
  struct Placement {
    Transform transform;
    BoundingBox local;
  };
  [[nodiscard]] static std::optional<Placement> placement(const VoskWorld& world, EntityId entity);

  std::vector<Entry> entries_;
};

}  // namespace varkel_core::bounds_provider_registry
