// 1,000 flip cards with text on both faces and a picture on the front, laid out and at rest: the plugin's update in a
// frame where one of them is mid-flip (a), against the full sync of all 1,000 (b). Prints
//   flipcard animate cards=1000 a_us=<t> b_us=<t> ratio=<a/b>
// and fails when the mid-flip frame wrote other than the three squeezed transforms (body,
// picture, text).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <varkel_base/testing/paths.hpp>
#include <varkel_base/testing/timing.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_flip_card/factory.hpp>
#include <varkel_plugin_flip_card/render_plugin.hpp>
#include <varkel_plugin_text/local_fonts.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>

namespace {

using varkel_base::json::Json;
using varkel_base::testing::median;
using varkel_base::testing::time_us;
using varkel_core::entity::EntityId;
using varkel_plugin_flip_card::components::FlipCard;
using varkel_plugin_flip_card::components::other;
using varkel_plugin_flip_card::renderer::FlipCardPlugin;

constexpr std::size_t kCards = 1000;
constexpr int kRounds = 31;

}  // namespace

int main() {
  varkel_core::world::VoskWorld world;
  auto fonts = varkel_plugin_text::local_fonts::read_font(varkel_base::testing::build_path("asset-root"), "roboto");
  if (!fonts) {
    std::fprintf(stderr, "no fonts under the build's asset-root\n");
    return 1;
  }
  varkel_plugin_text_element::font_loading::share_with_world(
      world, std::make_shared<varkel_plugin_text_element::font_manager::FontManager>(std::move(*fonts)));
  const varkel_plugin_flip_card::factory::FlipCardFactory factory;
  std::vector<EntityId> cards;
  for (std::size_t i = 0; i < kCards; ++i) {
    const EntityId entity = world.spawn_empty();
    const Json record{{"type", "flip-card"},
                      {"x", static_cast<double>(i % 40) * 320.0},
                      {"y", static_cast<double>(i / 40) * 440.0},
                      {"front", {{"text", "Question " + std::to_string(i)}, {"image", {{"url", "/p.png"}, {"width", 64}, {"height", 48}}}}},
                      {"backText", "The answer, in a few words"}};
    if (!factory.add_to_entity(world, entity, record)) {
      std::fprintf(stderr, "card %zu refused\n", i);
      return 1;
    }
    cards.push_back(entity);
  }
  FlipCardPlugin plugin;
  double now = 0.0;
  plugin.update_world(world, {}, now);
  world.dirty.clear();

  const auto transform_key = varkel_core::component_type::key_of<varkel_core::components::Transform>();
  std::vector<double> mid_flip;
  std::vector<double> full;
  for (int round = 0; round < kRounds; ++round) {
    const EntityId card = cards[(static_cast<std::size_t>(round) * 7919) % kCards];
    auto* value = world.get_mut<FlipCard>(card);
    value->activeSide = other(value->activeSide);
    world.dirty.mark_component_changed<FlipCard>(card);
    plugin.update_world(world, {}, now);
    world.dirty.clear();
    mid_flip.push_back(time_us([&] { plugin.update_world(world, {}, now + 30.0); }));
    if (world.dirty.entities_for_components({transform_key}).size() != 3) {
      std::fprintf(stderr, "the mid-flip frame wrote %zu transforms\n",
                   world.dirty.entities_for_components({transform_key}).size());
      return 1;
    }
    world.dirty.clear();
    // To the end of the flip, then every card synced.
    plugin.update_world(world, {}, now + 300.0);
    world.dirty.clear();
    now += 1000.0;
    world.dirty.all_changed = true;
    full.push_back(time_us([&] { plugin.update_world(world, {}, now); }));
    world.dirty.clear();
  }
  const double a_us = median(mid_flip);
  const double b_us = median(full);
  std::printf("flipcard animate cards=%zu a_us=%.1f b_us=%.1f ratio=%.4f\n", kCards, a_us, b_us, a_us / b_us);
  return 0;
}
