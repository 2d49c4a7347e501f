// A map of 1,000 titled nodes on a board with fonts: the plugin's first full pass over it,
// then the frame after one node's title changed, then an idle frame. Prints
//   mindmap edit nodes=1000 full_us=<t> edit_us=<t> idle_us=<t> ratio=<edit_us/full_us>
// and fails when the idle frame records any change. Then the frame as the board runs it, the
// plugin's update and the hover system with the pointer resting on a node, idle and after one
// title edit, against a full recompute of every connector in the same run:
//   mindmap hover nodes=1000 full_us=<t> idle_us=<t> edit_us=<t> ratio=<edit_us/full_us>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <varkel_base/testing/paths.hpp>
#include <varkel_base/testing/timing.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/hovered.hpp>
#include <varkel_plugin_mind_map/connectors.hpp>
#include <varkel_plugin_mind_map/factory.hpp>
#include <varkel_plugin_mind_map/hover.hpp>
#include <varkel_plugin_mind_map/render_plugin.hpp>
#include <varkel_plugin_mind_map/sizing.hpp>
#include <varkel_plugin_text/local_fonts.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>

namespace {

using varkel_base::json::Json;
using varkel_base::testing::median;
using varkel_base::testing::time_us;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_plugin_mind_map::components::MindMapNode;
using varkel_plugin_mind_map::renderer::MindMapPlugin;
using varkel_plugin_text_element::font_manager::FontManager;

constexpr std::size_t kNodes = 1000;
constexpr int kRounds = 15;

// A root with 10 branches of 10 children of 10 grandchildren (less one), left and right.
std::vector<EntityId> build_map(VoskWorld& world, const FontManager& fonts) {
  varkel_plugin_text_element::font_loading::share_with_world(world, std::make_shared<FontManager>(fonts));
  const varkel_plugin_mind_map::factory::MindMapNodeFactory factory;
  std::vector<EntityId> nodes;
  const auto add = [&](Json record) {
    const EntityId entity = world.spawn_empty();
    if (!factory.add_to_entity(world, entity, record)) std::fprintf(stderr, "node %zu refused\n", nodes.size());
    nodes.push_back(entity);
    return entity;
  };
  const EntityId root = add(Json{{"type", "mindmap.node"}, {"title", "Quarterly plan"}});
  for (std::size_t i = 0; nodes.size() < kNodes; ++i) {
    const Json side = i % 2 == 0 ? "right" : "left";
    const EntityId branch = add(Json{{"title", "Branch " + std::to_string(i)}, {"root", root.to_bits()},
                                     {"parent", root.to_bits()}, {"side", side}, {"order", i}});
    for (std::size_t j = 0; j < 10 && nodes.size() < kNodes; ++j) {
      const EntityId topic = add(Json{{"title", "Topic " + std::to_string(j) + " of branch " + std::to_string(i)},
                                      {"root", root.to_bits()}, {"parent", branch.to_bits()}, {"side", side}});
      for (std::size_t k = 0; k < 9 && nodes.size() < kNodes; ++k) {
        add(Json{{"title", "Item " + std::to_string(k)}, {"root", root.to_bits()}, {"parent", topic.to_bits()},
                 {"side", side}});
      }
    }
  }
  return nodes;
}

// The board's frame over the settled map: the plugin, then the hover system with the pointer on
// a node. Every node is first fitted to its title, as typing leaves it on a board: the records
// above carry no sizes, and a node's first fitting changes its height and so moves half the map.
int hover_frames(VoskWorld& world, const std::vector<EntityId>& nodes, MindMapPlugin& plugin) {
  for (const EntityId node : nodes) {
    varkel_plugin_mind_map::sizing::recompute_bounds(world, node);
    world.dirty.mark_component_changed<MindMapNode>(node);
  }
  for (int frame = 0; frame < 3; ++frame) {
    plugin.update_world(world, {}, 0.0);
    world.dirty.clear();
  }
  varkel_plugin_mind_map::hover::MindMapHoverSystem system;
  varkel_core::preview::PreviewState preview;
  const auto* resting = world.get<varkel_core::components::Transform>(nodes[1]);
  world.insert_resource(varkel_core::components::runtime_resources::CameraViewport::from_view({0, 0}, 1280, 720, 1));
  world.insert_resource(varkel_core::hovered::HoveredEntity{nodes[1], resting->position, 1.0f});
  const auto frame = [&] {
    plugin.update_world(world, {}, 0.0);
    system.update(world, preview);
  };
  frame();
  world.dirty.clear();
  std::vector<double> full;
  std::vector<double> idle;
  std::vector<double> edit;
  for (int round = 0; round < kRounds; ++round) {
    full.push_back(time_us([&] { varkel_plugin_mind_map::connectors::sync_connector_geometry(world, nullptr); }));
    world.dirty.clear();
    const auto marks = world.dirty.marks();
    idle.push_back(time_us(frame));
    if (world.dirty.marks() != marks) {
      std::fprintf(stderr, "the idle hover frame recorded a change\n");
      return 1;
    }
    const EntityId node = nodes[(static_cast<std::size_t>(round) * 211 + 5) % kNodes];
    world.get_mut<MindMapNode>(node)->title = "Hover edit number " + std::to_string(round);
    world.dirty.mark_component_changed<MindMapNode>(node);
    edit.push_back(time_us(frame));
    world.dirty.clear();
  }
  const double full_us = median(full);
  const double edit_us = median(edit);
  std::printf("mindmap hover nodes=%zu full_us=%.1f idle_us=%.2f edit_us=%.1f ratio=%.4f\n", kNodes, full_us,
              median(idle), edit_us, edit_us / full_us);
  return 0;
}

}  // namespace

int main() {
  const auto fonts = varkel_plugin_text::local_fonts::read_font(varkel_base::testing::build_path("asset-root"), "roboto");
  if (!fonts) {
    std::fprintf(stderr, "the generated asset root lacks the roboto faces\n");
    return 1;
  }
  std::vector<double> full;
  for (int round = 0; round < kRounds; ++round) {
    VoskWorld world;
    (void)build_map(world, *fonts);
    MindMapPlugin plugin;
    full.push_back(time_us([&] { plugin.update_world(world, {}, 0.0); }));
  }

  VoskWorld world;
  const std::vector<EntityId> nodes = build_map(world, *fonts);
  MindMapPlugin plugin;
  // Settled as on a board: the labels laid out, the layout written.
  for (int frame = 0; frame < 3; ++frame) {
    plugin.update_world(world, {}, 0.0);
    world.dirty.clear();
  }
  std::vector<double> edit;
  std::vector<double> idle;
  for (int round = 0; round < kRounds; ++round) {
    const EntityId node = nodes[(static_cast<std::size_t>(round) * 397) % kNodes];
    world.get_mut<MindMapNode>(node)->title = "Edited title number " + std::to_string(round);
    world.dirty.mark_component_changed<MindMapNode>(node);
    edit.push_back(time_us([&] { plugin.update_world(world, {}, 0.0); }));
    world.dirty.clear();
    const auto marks = world.dirty.marks();
    idle.push_back(time_us([&] { plugin.update_world(world, {}, 0.0); }));
    if (world.dirty.marks() != marks) {
      std::fprintf(stderr, "the idle frame recorded a change\n");
      return 1;
    }
  }
  const double full_us = median(full);
  const double edit_us = median(edit);
  const double idle_us = median(idle);
  std::printf("mindmap edit nodes=%zu full_us=%.1f edit_us=%.1f idle_us=%.2f ratio=%.4f\n", kNodes, full_us, edit_us,
              idle_us, edit_us / full_us);
  return hover_frames(world, nodes, plugin);
}
