// A table of 100 x 100 cells as the tool builds it. Prints
//   table edit cells=10000 build_us=<t> edit_us=<t> ratio=<edit_us/build_us>
// build: its spawn commands applied and its frames run until it settles (every plugin's world
// update and every world system, until no cell's text waits for layout); edit: one character
// typed into one cell being edited, and the frames until it settles again (the median of 11
// keystrokes), in the same run.
// Goal r <= 0.01: an edit costs the cell, not the table.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <varkel_base/testing/paths.hpp>
#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_plugin_line_element/bundle.hpp>
#include <varkel_plugin_shape/bundle.hpp>
#include <varkel_plugin_shape_element/bundle.hpp>
#include <varkel_plugin_table/bundle.hpp>
#include <varkel_plugin_table/tool.hpp>
#include <varkel_plugin_text/bundle.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/local_fonts.hpp>
#include <varkel_plugin_text_element/bundle.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>

namespace {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_plugin_text::components::TextBoxContent;
using varkel_editor::plugin_bundle::BundleSet;
using varkel_editor::plugin_bundle::PluginBundleRegistry;

constexpr std::uint64_t kSide = 100;
constexpr int kMaxFrames = 1000;

double elapsed_us(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - since).count();
}

// The board's kinds a table is drawn with, and the world systems and plugins of a frame.
struct Board {
  PluginBundleRegistry bundles;
  VoskWorld world;
  varkel_core::preview::PreviewState preview;
  // Each plugin's entities, kept as the runtime keeps them: found when the table arrives.
  std::vector<std::vector<EntityId>> owned;
  std::vector<EntityId> cells;

  Board() {
    for (const auto entry : {varkel_plugin_shape_element::bundle::register_into,
                             varkel_plugin_line_element::bundle::register_into,
                             varkel_plugin_text_element::bundle::register_into, varkel_plugin_text::bundle::register_into,
                             varkel_plugin_shape::bundle::register_into, varkel_plugin_table::bundle::register_into}) {
      entry(bundles, BundleSet::Manifest);
    }
  }

  void find_owned() {
    owned.assign(bundles.render_plugins.size(), {});
    world.each<varkel_core::components::Transform>([&](EntityId entity, const varkel_core::components::Transform&) {
      for (std::size_t i = 0; i < bundles.render_plugins.size(); ++i) {
        if (bundles.render_plugins[i]->owns_entity(world, entity)) owned[i].push_back(entity);
      }
    });
  }

  // One frame: the world systems, then each plugin whose inputs changed.
  void frame(double now_ms) {
    for (const auto& system : bundles.registrar.world_systems) system->update(world, preview);
    for (std::size_t i = 0; i < bundles.render_plugins.size(); ++i) {
      auto& plugin = *bundles.render_plugins[i];
      const bool due = !world.dirty.created_unindexed.empty() ||
                       std::ranges::any_of(plugin.deps(), [&](auto type) {
                         const auto changed = world.dirty.changed_by_type.find(type);
                         return changed != world.dirty.changed_by_type.end() && !changed->second.empty();
                       });
      if (due) plugin.update_world(world, owned[i], now_ms);
    }
    for (const auto& system : bundles.registrar.late_world_systems) system->update(world, preview);
    world.dirty.clear();
  }

  [[nodiscard]] bool waiting(std::span<const EntityId> watched) const {
    return std::ranges::any_of(watched, [&](EntityId cell) {
      const auto* box = world.get<TextBoxContent>(cell);
      return box != nullptr && box->needsLayout;
    });
  }

  // Frames until none of the watched cells waits for its layout; false when it never settles.
  bool settle(std::span<const EntityId> watched, double& now_ms) {
    for (int i = 0; i < kMaxFrames; ++i) {
      frame(now_ms += 16.0);
      if (!waiting(watched)) return true;
    }
    return false;
  }
};

}  // namespace

int main() {
  auto fonts = varkel_plugin_text::local_fonts::read_font(varkel_base::testing::build_path("asset-root"), "roboto");
  if (!fonts) {
    std::fprintf(stderr, "the generated fonts are missing\n");
    return 1;
  }
  Board board;
  varkel_plugin_text_element::font_loading::share_with_world(
      board.world, std::make_shared<varkel_plugin_text_element::font_manager::FontManager>(std::move(*fonts)));
  double now_ms = 0.0;
  board.frame(now_ms);

  const auto build_start = std::chrono::steady_clock::now();
  const auto commands = varkel_plugin_table::tool::build_spawn_commands(kSide, kSide, board.world, 0.0f, 0.0f);
  varkel_core::world_command::prepare_spawn_entities(board.world, commands);
  for (const auto& command : commands) {
    if (!varkel_core::world_command::apply_command(board.world, board.bundles.registrar.components, command)) {
      std::fprintf(stderr, "a spawn command failed\n");
      return 1;
    }
  }
  for (std::size_t i = 1; i < commands.size(); ++i) board.cells.push_back(commands[i].entity());
  board.find_owned();
  if (!board.settle(board.cells, now_ms)) {
    std::fprintf(stderr, "the table never settled\n");
    return 1;
  }
  const double build_us = elapsed_us(build_start);

  // The middle cell is being edited before the clock starts, as after a double click.
  const EntityId cell = board.cells[board.cells.size() / 2 + kSide / 2];
  const auto* provider = board.bundles.registrar.bounds.provider_for(board.world, cell);
  provider->inline_text()->enter_interactive(board.world, cell, std::nullopt);
  const EntityId watched[] = {cell};
  board.settle(watched, now_ms);

  // The median of a few keystrokes, each typed and settled alone.
  std::vector<double> edits;
  for (int key = 0; key < 11; ++key) {
    const auto edit_start = std::chrono::steady_clock::now();
    if (!provider->inline_text()->insert_text(board.world, cell, "x") || !board.settle(watched, now_ms)) {
      std::fprintf(stderr, "the typed character was not laid out\n");
      return 1;
    }
    edits.push_back(elapsed_us(edit_start));
  }
  std::ranges::sort(edits);
  const double edit_us = edits[edits.size() / 2];
  std::printf("table edit cells=%zu build_us=%.1f edit_us=%.1f ratio=%.5f\n", board.cells.size(), build_us, edit_us,
              edit_us / build_us);
  return 0;
}
