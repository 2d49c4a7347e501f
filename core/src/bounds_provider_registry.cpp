/*
 * Answers questions about an entity's bounds, handles and inline text by finding the provider
 * whose matcher accepts the entity and passing the question on. One ordered list of entries
 * decides the provider, and it is searched afresh on each question, so an answer follows the
 * entity's current state. Geometric questions also need the entity's placement, and text questions
 * need the provider to offer an inline text part. When a piece is absent, the method gives a
 * neutral default. Calls that change the world hold a provider handle while they run; read-only
 * ones use a plain pointer.
 */
#include <varkel_core/bounds_provider_registry.hpp>

#include <utility>

#include <varkel_core/world_transform.hpp>

namespace varkel_core::bounds_provider_registry {

// Inserting at the front makes the latest matcher the first one tried, so it overrides earlier
// matchers that accept the same entity.
void BoundsProviderRegistry::register_matcher(Matcher matcher, ProviderHandle provider) {
  entries_.insert(entries_.begin(), Entry{std::move(matcher), std::move(provider)});
}

// Fallbacks stay behind every entry added through register_matcher, whichever was registered
// first, and among themselves the earliest wins.
void BoundsProviderRegistry::register_fallback(Matcher matcher, ProviderHandle provider) {
  entries_.push_back(Entry{std::move(matcher), std::move(provider)});
}

// The first accepting entry decides, even if a later one would accept too. The pointer is borrowed
// from the entry's handle, so it should not be kept beyond the call at hand.
const BoundsProvider* BoundsProviderRegistry::provider_for(const VoskWorld& world, EntityId entity) const {
  for (const Entry& entry : entries_) {
    if (entry.matcher(world, entity)) return entry.provider.get();
  }
  return nullptr;
}

// Null has two causes that callers can't tell apart: no entry accepts the entity, or its provider
// has no inline text.
const InlineText* BoundsProviderRegistry::inline_text_for(const VoskWorld& world, EntityId entity) const {
  const BoundsProvider* provider = provider_for(world, entity);
  return provider == nullptr ? nullptr : provider->inline_text();
}

// The same search as provider_for, but it returns a copy of the handle, which the caller keeps for
// as long as it uses the provider or anything borrowed from it.
BoundsProviderRegistry::ProviderHandle BoundsProviderRegistry::provider_arc_for(const VoskWorld& world,
                                                                                 EntityId entity) const {
  for (const Entry& entry : entries_) {
    if (entry.matcher(world, entity)) return entry.provider;
  }
  return nullptr;
}

// Pairs the transform composed through the entity's parents with its stored box, which is passed
// on untransformed; the provider combines the two. An entity without a Transform or without a
// BoundingBox has no placement.
std::optional<BoundsProviderRegistry::Placement> BoundsProviderRegistry::placement(const VoskWorld& world,
                                                                                   EntityId entity) {
  const auto transform = world_transform::resolve_world_transform(world, entity);
  if (!transform) return std::nullopt;
  const auto* local = world.get<BoundingBox>(entity);
  if (local == nullptr) return std::nullopt;
  return Placement{*transform, *local};
}

// None when there is no provider, no Transform or no box; rotation_pivot and selection_bounds
// share this rule.
std::optional<BoundingBox> BoundsProviderRegistry::world_bounds(const VoskWorld& world, EntityId entity) const {
  const BoundsProvider* provider = provider_for(world, entity);
  if (provider == nullptr) return std::nullopt;
  const auto placed = placement(world, entity);
  if (!placed) return std::nullopt;
  return provider->world_bounds(placed->transform, placed->local);
}

std::optional<Vec2> BoundsProviderRegistry::rotation_pivot(const VoskWorld& world, EntityId entity) const {
  const BoundsProvider* provider = provider_for(world, entity);
  if (provider == nullptr) return std::nullopt;
  const auto placed = placement(world, entity);
  if (!placed) return std::nullopt;
  return provider->rotation_pivot(placed->transform, placed->local);
}

std::optional<SelectionBounds> BoundsProviderRegistry::selection_bounds(const VoskWorld& world,
                                                                        EntityId entity) const {
  const BoundsProvider* provider = provider_for(world, entity);
  if (provider == nullptr) return std::nullopt;
  const auto placed = placement(world, entity);
  if (!placed) return std::nullopt;
  return provider->selection_bounds_with_world(placed->transform, placed->local, world, entity);
}

// The given transform takes the place of the resolved one and reaches the same provider call as in
// selection_bounds, so it must already be in board coordinates. The entity needs no stored
// Transform here, only a box.
std::optional<SelectionBounds> BoundsProviderRegistry::selection_bounds_with_transform(
    const VoskWorld& world, EntityId entity, const Transform& transform) const {
  const BoundsProvider* provider = provider_for(world, entity);
  if (provider == nullptr) return std::nullopt;
  const auto* local = world.get<BoundingBox>(entity);
  if (local == nullptr) return std::nullopt;
  return provider->selection_bounds_with_world(transform, *local, world, entity);
}

// An entity without a provider or a placement can't be hit.
bool BoundsProviderRegistry::hit_test(const VoskWorld& world, EntityId entity, Vec2 point, float zoom) const {
  const BoundsProvider* provider = provider_for(world, entity);
  if (provider == nullptr) return false;
  const auto placed = placement(world, entity);
  if (!placed) return false;
  return provider->hit_test_geometry(placed->transform, placed->local, world, entity, point, zoom);
}

std::optional<HandleHit> BoundsProviderRegistry::hit_test_handle(const VoskWorld& world, EntityId entity,
                                                                 Vec2 point, float zoom) const {
  const BoundsProvider* provider = provider_for(world, entity);
  if (provider == nullptr) return std::nullopt;
  const auto placed = placement(world, entity);
  if (!placed) return std::nullopt;
  return provider->hit_test_handle(placed->transform, placed->local, world, entity, point, zoom);
}

// Without a provider the entity may be moved; a provider can only take that permission away. The
// multi-selection frame below has the same default.
bool BoundsProviderRegistry::allow_translate(const VoskWorld& world, EntityId entity) const {
  const BoundsProvider* provider = provider_for(world, entity);
  return provider == nullptr || provider->allow_translate(world, entity);
}

bool BoundsProviderRegistry::include_in_multi_selection_frame(const VoskWorld& world, EntityId entity) const {
  const BoundsProvider* provider = provider_for(world, entity);
  return provider == nullptr || provider->include_in_multi_selection_frame(world, entity);
}

// Here the default is the opposite: this behaviour applies only when a provider asks for it. The
// other special resize and selection questions below follow the same rule.
bool BoundsProviderRegistry::corner_only_resize(const VoskWorld& world, EntityId entity) const {
  const BoundsProvider* provider = provider_for(world, entity);
  return provider != nullptr && provider->corner_only_resize();
}

// An entity without a provider gets the full set of handles.
HandleMode BoundsProviderRegistry::resize_handle_mode(const VoskWorld& world, EntityId entity) const {
  const BoundsProvider* provider = provider_for(world, entity);
  return provider == nullptr ? HandleMode::CornersAndEdges : provider->resize_handle_mode();
}

// Having inline text is the whole test, so this agrees with the interactive calls below, which do
// nothing without it.
bool BoundsProviderRegistry::supports_interactive(const VoskWorld& world, EntityId entity) const {
  return inline_text_for(world, entity) != nullptr;
}

bool BoundsProviderRegistry::handles_own_selection(const VoskWorld& world, EntityId entity) const {
  const BoundsProvider* provider = provider_for(world, entity);
  return provider != nullptr && provider->handles_own_selection();
}

bool BoundsProviderRegistry::uses_dimension_resize(const VoskWorld& world, EntityId entity) const {
  const BoundsProvider* provider = provider_for(world, entity);
  return provider != nullptr && provider->uses_dimension_resize();
}

bool BoundsProviderRegistry::prevent_child_scale_during_resize(const VoskWorld& world, EntityId entity) const {
  const BoundsProvider* provider = provider_for(world, entity);
  return provider != nullptr && provider->prevent_child_scale_during_resize();
}

// Returns the point to use for the handle. Without a provider that is the given point, and the
// preview state is left untouched.
Vec2 BoundsProviderRegistry::preview_handle_edit(const VoskWorld& world, EntityId entity, std::uint32_t handle,
                                                 Vec2 point, float third, PreviewState& preview) const {
  const BoundsProvider* provider = provider_for(world, entity);
  if (provider == nullptr) return point;
  return provider->preview_handle_edit(handle, world, entity, preview, point, third);
}

void BoundsProviderRegistry::clear_handle_edit_preview(const VoskWorld& world, EntityId entity,
                                                       PreviewState& preview) const {
  if (const BoundsProvider* provider = provider_for(world, entity)) provider->clear_handle_edit_preview(preview);
}

// One provider saying yes is enough and ends the search; an empty list, or one whose entities have
// no provider, gives false.
bool BoundsProviderRegistry::preserve_connector_overlays(const VoskWorld& world, std::span<const EntityId> entities,
                                                         const PreviewState& preview) const {
  for (const EntityId entity : entities) {
    const BoundsProvider* provider = provider_for(world, entity);
    if (provider != nullptr && provider->preserve_connector_overlays(preview)) return true;
  }
  return false;
}

std::optional<std::string> BoundsProviderRegistry::interactive_commit_component(const VoskWorld& world,
                                                                                EntityId entity) const {
  const InlineText* text = inline_text_for(world, entity);
  if (text == nullptr) return std::nullopt;
  return text->commit_component();
}

// An empty result stands both for an entity without a provider and for a provider that answers
// none for this gesture.
ComponentTypes BoundsProviderRegistry::transform_snapshot_components(const VoskWorld& world, EntityId entity,
                                                                     TransformGesture gesture) const {
  const BoundsProvider* provider = provider_for(world, entity);
  if (provider == nullptr) return {};
  return provider->transform_snapshot_components(gesture).value_or(ComponentTypes{});
}

// As with the snapshot components, a missing provider and a provider without an answer both give
// an empty result.
ChildTransforms BoundsProviderRegistry::get_child_preview_transforms(const VoskWorld& world, EntityId entity,
                                                                     std::uint32_t handle, Vec2 point) const {
  const BoundsProvider* provider = provider_for(world, entity);
  if (provider == nullptr) return {};
  return provider->get_child_preview_transforms(world, entity, handle, point).value_or(ChildTransforms{});
}

void BoundsProviderRegistry::apply_dimension_resize(VoskWorld& world, EntityId entity, float width,
                                                    float height) const {
  // The handle lives until the end of the if statement, so it covers the whole call that changes
  // the world. The provider's result is dropped, so callers don't learn whether the resize took
  // effect.
  if (const ProviderHandle provider = provider_arc_for(world, entity)) {
    (void)provider->apply_dimension_resize(world, entity, width, height);
  }
}

void BoundsProviderRegistry::enter_interactive(VoskWorld& world, EntityId entity, std::optional<Vec2> local) const {
  // The text pointer is borrowed from the provider, so the handle is kept in a local that outlives
  // the call. The other interactive calls that take a mutable world do the same.
  const ProviderHandle provider = provider_arc_for(world, entity);
  if (const InlineText* text = provider ? provider->inline_text() : nullptr)
    text->enter_interactive(world, entity, local);
}

// Passes on both the local and the board point, either of which may be absent; without inline text
// the double click has no effect here.
void BoundsProviderRegistry::handle_double_click(VoskWorld& world, EntityId entity, std::optional<Vec2> local,
                                                 std::optional<Vec2> world_point) const {
  const ProviderHandle provider = provider_arc_for(world, entity);
  if (const InlineText* text = provider ? provider->inline_text() : nullptr) {
    text->handle_double_click(world, entity, local, world_point);
  }
}

void BoundsProviderRegistry::exit_interactive(VoskWorld& world, EntityId entity) const {
  const ProviderHandle provider = provider_arc_for(world, entity);
  if (const InlineText* text = provider ? provider->inline_text() : nullptr) text->exit_interactive(world, entity);
}

void BoundsProviderRegistry::start_drag_selection(VoskWorld& world, EntityId entity, Vec2 point) const {
  const ProviderHandle provider = provider_arc_for(world, entity);
  if (const InlineText* text = provider ? provider->inline_text() : nullptr) {
    text->start_drag_selection(world, entity, point);
  }
}

// False when the entity has no inline text, as well as when its text reports false for the key.
bool BoundsProviderRegistry::handle_key_input(VoskWorld& world, EntityId entity, const KeyInput& key) const {
  const ProviderHandle provider = provider_arc_for(world, entity);
  const InlineText* text = provider ? provider->inline_text() : nullptr;
  return text != nullptr && text->handle_key_input(world, entity, key);
}

// This only reads the world, so the plain pointer from inline_text_for is enough; the edit context
// below works the same way.
std::optional<EntityId> BoundsProviderRegistry::neighbor_entity(const VoskWorld& world, EntityId entity,
                                                                std::string_view arrow) const {
  const InlineText* text = inline_text_for(world, entity);
  if (text == nullptr) return std::nullopt;
  return text->neighbor_entity(world, entity, arrow);
}

std::optional<text::CanonicalTextEditContext> BoundsProviderRegistry::canonical_text_edit_context(
    const VoskWorld& world, EntityId entity) const {
  const InlineText* text = inline_text_for(world, entity);
  if (text == nullptr) return std::nullopt;
  return text->canonical_text_edit_context(world, entity);
}

// The result is false without inline text, and otherwise whatever the text part reports.
bool BoundsProviderRegistry::set_canonical_text_selection(VoskWorld& world, EntityId entity,
                                                          text::TextPoint anchor,
                                                          text::TextPoint focus) const {
  const ProviderHandle provider = provider_arc_for(world, entity);
  const InlineText* text = provider ? provider->inline_text() : nullptr;
  return text != nullptr && text->set_canonical_text_selection(world, entity, anchor, focus);
}

bool BoundsProviderRegistry::begin_edit_seeded(VoskWorld& world, EntityId entity,
                                               std::optional<std::string> seed) const {
  const ProviderHandle provider = provider_arc_for(world, entity);
  const InlineText* text = provider ? provider->inline_text() : nullptr;
  // The null test comes first, so the seed is moved out only when there is a text part to receive
  // it.
  return text != nullptr && text->begin_edit_seeded(world, entity, std::move(seed));
}

}  // namespace varkel_core::bounds_provider_registry
