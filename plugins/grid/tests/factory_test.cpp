// The grid entity is the board's own: it records no history and is never written out.
#include <varkel_plugin_grid/factory.hpp>

#include <gtest/gtest.h>

#include <varkel_core/components/core_factories.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_plugin_grid/components.hpp>
#include <varkel_plugin_grid/descriptor.hpp>
#include <varkel_plugin_grid/render_plugin.hpp>
#include <varkel_editor/host/commits.hpp>

namespace varkel_plugin_grid {
namespace {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentRegistry;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// The core factories are registered beside the grid's because a test below spawns one entity from
// a grid record and a transform record together.
struct GridWorld {
  VoskWorld world;
  ComponentRegistry registry;
  GridWorld() {
    varkel_core::components::register_core_factories(registry);
    GridPluginDescriptor{}.register_components(registry);
  }
};

// GridPlugin::owns_entity serves as a second witness here: it has to follow the component as the
// factory adds and removes it.
TEST(GridFactory, AddRemoveAndMissingEntity) {
  GridWorld w;
  const auto* factory = w.registry.factory("grid");
  ASSERT_NE(factory, nullptr);
  const EntityId entity = w.world.spawn_empty();
  ASSERT_TRUE(factory->add_to_entity(w.world, entity, Json(42)));  // the value is ignored
  EXPECT_NE(w.world.get<components::Grid>(entity), nullptr);
  renderer::GridPlugin plugin;
  EXPECT_TRUE(plugin.owns_entity(w.world, entity));
  ASSERT_TRUE(factory->remove_from_entity(w.world, entity));
  EXPECT_FALSE(plugin.owns_entity(w.world, entity));
  EXPECT_TRUE(factory->remove_from_entity(w.world, entity));  // absent: still fine

  // Nothing was spawned in this world under this id, so the add has to fail and name the id in its
  // error text.
  const EntityId missing{77, 1};
  const auto added = factory->add_to_entity(w.world, missing, Json::object());
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().text, "EntityNotFound(" + varkel_core::entity::to_string(missing) + ")");
}

// The grid component must be present on the entity and yet absent from the commit action, the
// component values and the synced records.
TEST(GridFactory, NoHistoryActionNorSyncNorClipboardRecord) {
  GridWorld w;
  const EntityId entity{5, 1};
  const std::vector<Json> records{Json{{"type", "grid"}},
                                  Json{{"type", "transform"}, {"position", {0, 0}}, {"rotation", 0}, {"scale", {1, 1}}}};
  const varkel_core::world_command::WorldCommand spawn{varkel_core::world_command::Spawn{entity, records}};
  // The entity is not in the world yet. The spawn command gives no commit action even though it
  // also carries a transform record.
  EXPECT_EQ(varkel_editor::host::commits::build_commit_action_for_command(w.world, w.registry, spawn), std::nullopt);

  ASSERT_TRUE(w.registry.spawn_entity_at(w.world, entity, records));
  // With the component known to be there, the empty values below mean that it is withheld, not
  // that it is missing.
  ASSERT_NE(w.world.get<components::Grid>(entity), nullptr);
  EXPECT_EQ(w.registry.component_value(w.world, entity, "grid"), std::nullopt);
  EXPECT_EQ(w.registry.component_value_for_sync(w.world, entity, "grid"), std::nullopt);
  for (const Json& record : w.registry.extract_entity_for_sync(w.world, entity)) {
    // A record without a type reads as empty text and passes.
    EXPECT_NE(record.value("type", ""), "grid") << record.dump();
  }
}

}  // namespace
}  // namespace varkel_plugin_grid
