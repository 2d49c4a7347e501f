#pragma once
// A render plugin of the tests whose items differ from the test rectangles' in the ways the
// frame build must follow: items that reach beyond the entity's box, items that keep the z
// and layer the plugin gives them, a second item on the overlay layer, and ownership that
// hangs on a marker. It draws nothing; its items are a function of the world alone.
#include <cstdint>
#include <string_view>
#include <vector>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_renderer/runtime/item_order.hpp>
#include <varkel_renderer/runtime/plugin.hpp>
#include <varkel_renderer/testing_plugins/test_rect.hpp>

namespace varkel_renderer::runtime::testing {

// Marks the test rectangles a kit plugin with `needs_marker` owns.
struct Shadowed {};

struct KitOptions {
  std::string_view id;
  bool z_order = true;
  // Added to the corners of the entity's world box: the item's reach past the box.
  varkel_core::Vec2 grow_min{0.0f, 0.0f};
  varkel_core::Vec2 grow_max{0.0f, 0.0f};
  std::int64_t z = 0;
  std::uint8_t layer = 1;
  // Also a pass-2 item on the overlay layer with no extent, as the overlay makes one.
  bool overlay_item = false;
  bool needs_marker = false;
  // As the overlay answers: prepared on every camera move, its items dropped when it has none.
  bool camera_regather = false;
  bool clear_on_empty = false;
};

class KitPlugin final : public RenderPlugin {
 public:
  explicit KitPlugin(KitOptions options) : options_(options) {}

  [[nodiscard]] std::string_view id() const override { return options_.id; }
  [[nodiscard]] bool uses_z_order() const override { return options_.z_order; }
  [[nodiscard]] bool regather_on_camera_change() const override { return options_.camera_regather; }
  [[nodiscard]] bool clear_cache_on_empty() const override { return options_.clear_on_empty; }
  [[nodiscard]] bool owns_entity(const VoskWorld& world, EntityId entity) const override {
    return world.get<testing_plugins::TestRect>(entity) != nullptr &&
           (!options_.needs_marker || world.get<Shadowed>(entity) != nullptr);
  }
  // What its items are made of; never the z components.
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override {
    using varkel_core::component_type::key_of;
    using namespace varkel_core::components;
    return {key_of<testing_plugins::TestRect>(), key_of<Shadowed>(), key_of<BoundingBox>(), key_of<Transform>(),
            key_of<Parent>()};
  }
  void prepare(const VoskWorld& world, std::span<const EntityId> entities, PrepareContext&,
               std::vector<RenderItem>& out) override {
    prepared.insert(prepared.end(), entities.begin(), entities.end());
    for (const EntityId entity : entities) {
      const auto box = world_bounds(world, entity);
      if (!box || !owns_entity(world, entity)) continue;
      const BoundingBox reach{{box->min.x + options_.grow_min.x, box->min.y + options_.grow_min.y},
                              {box->max.x + options_.grow_max.x, box->max.y + options_.grow_max.y}};
      out.push_back({entity, options_.id, 0, 1, reach, options_.z, 0, options_.layer});
      if (options_.overlay_item) out.push_back({entity, options_.id, 0, 2, BoundingBox{}, 4294967295, 0, 2});
    }
  }

  std::vector<EntityId> prepared;  // every entity of every prepare call

 private:
  KitOptions options_;
};

}  // namespace varkel_renderer::runtime::testing
