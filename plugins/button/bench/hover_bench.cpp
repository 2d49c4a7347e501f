// 10,000 labelled buttons: the plugin's first full pass over them, then a frame after the
// pointer moves from one button onto another, handed every button as the runtime loop hands
// a plugin its owned entities. Prints
//   button hover buttons=10000 full_us=<t> hover_us=<t> marks=<n> ratio=<hover_us/full_us>
// marks: the fills the hover frame wrote (the button entered and the one left).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <varkel_core/component_type.hpp>
#include <varkel_core/hovered.hpp>
#include <varkel_plugin_button/factory.hpp>
#include <varkel_plugin_button/render_plugin.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace {

using varkel_base::json::Json;
using varkel_core::entity::EntityId;
using varkel_core::hovered::HoveredEntity;
using varkel_plugin_button::plugin::ButtonPlugin;

constexpr std::size_t kButtons = 10000;
constexpr int kRounds = 31;

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

template <class F>
double time_us(F&& run) {
  const auto t0 = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  varkel_core::world::VoskWorld world;
  const varkel_plugin_button::factory::ButtonFactory factory;
  std::vector<EntityId> buttons;
  for (std::size_t i = 0; i < kButtons; ++i) {
    const EntityId entity = world.spawn_empty();
    const Json record{{"type", "button"},
                      {"x", static_cast<double>(i % 100) * 80.0},
                      {"y", static_cast<double>(i / 100) * 40.0},
                      {"icon", "star"},
                      {"iconAtlas", "/assets/svg/icons.atlas"},
                      {"label", "Button " + std::to_string(i)}};
    if (!factory.add_to_entity(world, entity, record)) {
      std::fprintf(stderr, "button %zu refused\n", i);
      return 1;
    }
    buttons.push_back(entity);
  }
  world.insert_resource(HoveredEntity{});

  std::vector<double> full;
  for (int round = 0; round < kRounds; ++round) {
    ButtonPlugin plugin;
    world.dirty.clear();
    full.push_back(time_us([&] { plugin.update_world(world, {}, 0.0); }));
  }

  ButtonPlugin plugin;
  plugin.update_world(world, {}, 0.0);
  std::vector<double> hover;
  std::size_t marks = 0;
  for (int round = 0; round < kRounds; ++round) {
    world.resource_mut<HoveredEntity>()->entity = buttons[(static_cast<std::size_t>(round) * 7919) % kButtons];
    world.dirty.clear();
    hover.push_back(time_us([&] { plugin.update_world(world, buttons, 0.0); }));
    const auto& changed = world.dirty.changed_by_type;
    const auto fills = changed.find(varkel_core::component_type::key_of<varkel_plugin_shape_element::components::Fill>());
    if (round > 0) marks = std::max(marks, fills == changed.end() ? std::size_t{0} : fills->second.size());
  }
  const double full_us = median(full), hover_us = median(hover);
  std::printf("button hover buttons=%zu full_us=%.1f hover_us=%.1f marks=%zu ratio=%.2f\n", kButtons, full_us, hover_us,
              marks, hover_us / full_us);
  return 0;
}
