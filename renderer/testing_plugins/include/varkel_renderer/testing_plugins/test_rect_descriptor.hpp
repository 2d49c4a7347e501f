/*
 * Connects the test rectangles to the plugin registry and turns the descriptor's virtual calls
 * into optional callbacks. Each select or host override looks at its own std::function: a set hook
 * receives the arguments unchanged and its result is returned, while an unset one yields a neutral
 * answer. The bounds provider is shared, so a rule switched through one pointer is seen by every
 * holder.
 */
#pragma once
// The descriptor of the test rectangles: it registers the "test.rect" factory and the
// bounds provider, and lets a test hook each select-tool and host hook it cares about.
#include <functional>
#include <memory>

#include <varkel_core/plugin_registry.hpp>
#include <varkel_renderer/testing_plugins/test_rect_bounds.hpp>

namespace varkel_renderer::testing_plugins {

class TestRectDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  using EntityId = varkel_core::entity::EntityId;
  using Json = varkel_base::json::Json;
  using ToolContext = varkel_core::tools::ToolContext;
  using VoskWorld = varkel_core::world::VoskWorld;

  // The provider handed to the registry; a test keeps this to switch its rules.
  explicit TestRectDescriptor(std::shared_ptr<TestRectBounds> bounds = std::make_shared<TestRectBounds>())
      : bounds_(std::move(bounds)) {}

  [[nodiscard]] std::string_view id() const override;
  [[nodiscard]] bool owns_entity(VoskWorld& world, EntityId entity) const override;
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
  void register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const override;
  // Returns a reference to the member, so a caller that may outlive the descriptor should copy the
  // pointer.
  [[nodiscard]] const std::shared_ptr<TestRectBounds>& bounds() const { return bounds_; }

  void update_selection(VoskWorld& world, Entities entities, const Json& update) const override {
    // The test is needed in each of these overrides, since calling an empty std::function throws
    // std::bad_function_call.
    if (on_update_selection) on_update_selection(world, entities, update);
  }
  void select_init_drag_preview(ToolContext& ctx, Entities entities) const override {
    if (on_init_drag_preview) on_init_drag_preview(ctx, entities);
  }
  void select_update_drag_preview(ToolContext& ctx) const override {
    if (on_update_drag_preview) on_update_drag_preview(ctx);
  }
  void select_clear_drag_preview(ToolContext& ctx) const override {
    if (on_clear_drag_preview) on_clear_drag_preview(ctx);
  }
  [[nodiscard]] std::optional<Json> select_finish_drag(ToolContext& ctx) const override {
    // Without a hook the drag finishes with no JSON value.
    return on_finish_drag ? on_finish_drag(ctx) : std::nullopt;
  }
  [[nodiscard]] bool host_blocks_z_nudge(VoskWorld& world, Entities entities) const override {
    // An unset hook stops the && early, so the nudge is not blocked.
    return on_blocks_z_nudge && on_blocks_z_nudge(world, entities);
  }
  [[nodiscard]] std::vector<EntityId> host_collect_despawn_refresh_targets(VoskWorld& world,
                                                                           Entities entities) const override {
    // Without a hook no entities are named for refresh.
    return on_despawn_refresh_targets ? on_despawn_refresh_targets(world, entities) : std::vector<EntityId>{};
  }

  // ---- hooks: unset ones keep the interface's defaults ----
  std::function<void(VoskWorld&, Entities, const Json&)> on_update_selection;
  // The hooks are public and not const, so a test assigns them while it still holds a non-const
  // descriptor; the const overrides can call them because std::function's call operator is const.
  std::function<void(ToolContext&, Entities)> on_init_drag_preview;
  std::function<void(ToolContext&)> on_update_drag_preview;
  std::function<void(ToolContext&)> on_clear_drag_preview;
  std::function<std::optional<Json>(ToolContext&)> on_finish_drag;
  std::function<bool(VoskWorld&, Entities)> on_blocks_z_nudge;
  std::function<std::vector<EntityId>(VoskWorld&, Entities)> on_despawn_refresh_targets;

 private:
  // Made afresh for each descriptor built without an argument, so two such descriptors do not
  // share their rules.
  std::shared_ptr<TestRectBounds> bounds_;
};

}  // namespace varkel_renderer::testing_plugins
