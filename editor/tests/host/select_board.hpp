#pragma once
// A board as the select tool sees it through its context: a world, a bounds provider
// registry with elements whose provider answers as each test sets it, the input state and
// the preview. No render host.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_core/world.hpp>

namespace varkel_editor::host::testing {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::bounds_provider::HandleHit;
using varkel_core::entity::EntityId;

// The plain rectangle provider with a settable handle mode and handle answer; counts its
// exact hit tests.
class TestProvider final : public varkel_core::components::bounds_provider::BoundsProvider {
 public:
  bool hit_test_geometry(const Transform& transform, const BoundingBox& local, const varkel_core::world::VoskWorld&,
                         EntityId, Vec2 point, float) const override {
    ++hit_tests;
    return always_hit || hit_test(transform, local, point);
  }
  std::optional<HandleHit> hit_test_handle(const Transform&, const BoundingBox&, const varkel_core::world::VoskWorld&,
                                           EntityId, Vec2, float) const override {
    return handle;
  }
  varkel_core::components::handles::HandleMode resize_handle_mode() const override { return mode; }
  bool handles_own_selection() const override { return own_selection; }
  const varkel_core::components::inline_text::InlineText* inline_text() const override {
    return interactive ? &text_ : nullptr;
  }
  std::optional<EntityId> structured_selection_container(const varkel_core::world::VoskWorld&,
                                                         EntityId) const override {
    return container;
  }

  mutable int hit_tests = 0;
  bool always_hit = false;
  std::optional<HandleHit> handle;
  varkel_core::components::handles::HandleMode mode{};
  bool own_selection = false;
  bool interactive = false;
  std::optional<EntityId> container;

 private:
  varkel_core::components::inline_text::InlineText text_;
};

// An element kind that answers the resize rules each test sets; dimension resizes store
// the box they are given as the element's own size.
class RuleProvider final : public varkel_core::components::bounds_provider::BoundsProvider {
 public:
  bool uses_dimension_resize() const override { return dimension; }
  bool uses_dimension_resize_axis(varkel_core::components::bounds_provider::ResizeAxis) const override {
    return dimension;
  }
  bool apply_dimension_resize_axis(const BoundingBox& box, varkel_core::components::bounds_provider::ResizeAxis,
                                   varkel_core::world::VoskWorld& world, EntityId entity) const override {
    world.put(entity, BoundingBox{{0, 0}, {box.max.x - box.min.x, box.max.y - box.min.y}});
    return true;
  }
  bool apply_dimension_resize(varkel_core::world::VoskWorld& world, EntityId entity, float width,
                              float height) const override {
    world.put(entity, BoundingBox{{0, 0}, {width, height}});
    return true;
  }
  bool aspect_locked_resize(const varkel_core::world::VoskWorld&, EntityId) const override { return locked; }

  bool dimension = false;
  bool locked = false;
};

struct SelectBoard {
  varkel_core::world::VoskWorld world;
  varkel_core::bounds_provider_registry::BoundsProviderRegistry bounds;
  varkel_core::tools::tool_input::InputState input;
  varkel_core::preview::PreviewState preview;
  varkel_core::plugin_registry::RenderPluginRegistry plugins;

  varkel_core::tools::ToolContext context() { return {world, input, bounds, preview, nullptr, &plugins}; }

  // An element at (x, y) of size w x h with a provider of its own.
  EntityId element(float x, float y, float w, float h, float rotation = 0.0f) {
    const EntityId e = world.spawn_empty();
    world.put(e, Transform{{x, y}, {1, 1}, rotation, 0});
    world.put(e, BoundingBox{{0, 0}, {w, h}});
    auto provider = std::make_shared<TestProvider>();
    providers.push_back(provider);
    bounds.register_matcher([e](const varkel_core::world::VoskWorld&, EntityId x) { return x == e; }, provider);
    return e;
  }
  // The provider of the n-th element made.
  TestProvider& provider(std::size_t n) { return *providers.at(n); }
  // Gives an element resize rules of its own; registered later, so it is asked before the
  // element's plain provider.
  RuleProvider& rules_for(EntityId e) {
    auto provider = std::make_shared<RuleProvider>();
    rules.push_back(provider);
    bounds.register_matcher([e](const varkel_core::world::VoskWorld&, EntityId x) { return x == e; }, provider);
    return *provider;
  }
  void point_at(float x, float y, float zoom = 1.0f) {
    input.world_position = {x, y};
    input.zoom = zoom;
  }

  std::vector<std::shared_ptr<TestProvider>> providers;
  std::vector<std::shared_ptr<RuleProvider>> rules;
};

}  // namespace varkel_editor::host::testing
