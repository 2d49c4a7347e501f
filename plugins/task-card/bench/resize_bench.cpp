// One card with a two-line title, status, dates, an assignee and tags, laid out and settled:
// one step of a bottom-handle drag (the dimension resize, recompute_bounds and the plugin's
// update of that card) (a), against a layout of that card's title box alone (b). Prints
//   taskcard resize_step cards=1 a_us=<t> b_us=<t> ratio=<a/b>
// and fails when a step did not collapse the card to the dragged height.
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <varkel_base/testing/paths.hpp>
#include <varkel_base/testing/timing.hpp>
#include <varkel_plugin_task_card/bounds.hpp>
#include <varkel_plugin_task_card/factory.hpp>
#include <varkel_plugin_task_card/render_plugin.hpp>
#include <varkel_plugin_task_card/size.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/local_fonts.hpp>
#include <varkel_plugin_text/sync.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>

namespace {

using varkel_base::json::Json;
using varkel_base::testing::median;
using varkel_base::testing::time_us;
using varkel_core::components::BoundingBox;
using varkel_core::components::bounds_provider::ResizeAxis;
using varkel_plugin_task_card::components::TaskCard;
using varkel_plugin_text::components::TextBoxContent;

// Odd, so the median is one measured sample, the 51st of 101.
constexpr int kRounds = 101;

}  // namespace

int main() {
  varkel_core::world::VoskWorld world;
  auto fonts = varkel_plugin_text::local_fonts::read_font(varkel_base::testing::build_path("asset-root"), "roboto");
  if (!fonts) {
    std::fprintf(stderr, "no fonts under the build's asset-root\n");
    return 1;
  }
  // Kept in a local as well as shared with the world, because the title layout timed below takes
  // the manager directly.
  auto manager = std::make_shared<varkel_plugin_text_element::font_manager::FontManager>(std::move(*fonts));
  varkel_plugin_text_element::font_loading::share_with_world(world, manager);
  const varkel_plugin_task_card::factory::TaskCardFactory factory;
  const auto card = world.spawn_empty();
  const Json record{{"type", "task-card"},
                    {"title", "Write the release notes for the spring update of the board"},
                    {"status", "s1"},
                    {"statusLabel", "In progress"},
                    {"startDate", "2024-03-05"},
                    {"endDate", "2024-03-20"},
                    {"assignee", "u1"},
                    {"assigneeName", "Anna Maria"},
                    {"tags", Json::array({Json{{"id", "a"}, {"label", "Docs"}}, Json{{"id", "b"}, {"label", "Q1"}}})}};
  if (!factory.add_to_entity(world, card, record)) return 1;
  varkel_plugin_task_card::renderer::TaskCardPlugin plugin;
  // Ten updates are run without asking whether the layout has settled, each starting with no dirty
  // marks.
  for (int i = 0; i < 10; ++i) {
    world.dirty.clear();
    plugin.update_world(world, {}, 0.0);
  }
  world.dirty.clear();
  // The settled height is the base from which every dragged height is derived.
  const float natural = world.get<TaskCard>(card)->height;
  const varkel_base::clock::SteadyClock clock;
  const varkel_plugin_task_card::bounds::TaskCardBoundsProvider provider(clock);

  std::vector<double> step;
  std::vector<double> layout;
  for (int round = 0; round < kRounds; ++round) {
    // The height alternates between 4 and 5 below the natural one, so no step asks for the height
    // the card already has. A natural height of 100 would give 96, 95, 96 and so on.
    const float h = natural - 4.0f - static_cast<float>(round % 2);
    // The box is centred on the origin with a fixed width of 340, so only its height differs
    // between rounds.
    const BoundingBox dragged{{-170.0f, -h / 2.0f}, {170.0f, h / 2.0f}};
    // The order matters: the resize sets the new dimension, the bounds are then recomputed from
    // the card, and the update works on the result. All three count as one drag step.
    step.push_back(time_us([&] {
      (void)provider.apply_dimension_resize_axis(dragged, ResizeAxis::Height, world, card);
      varkel_plugin_task_card::renderer::recompute_bounds(world, card);
      plugin.update_world(world, {}, 0.0);
    }));
    // Marks from the step are dropped here so that they do not reach the next round's update.
    world.dirty.clear();
    // The tolerance of 0.01 absorbs float rounding yet is far below the change of at least 1
    // between rounds, so a step that did nothing is caught.
    if (std::fabs(world.get<TaskCard>(card)->height - h) > 0.01f) {
      std::fprintf(stderr, "the step left the card %g high, not %g\n", world.get<TaskCard>(card)->height, h);
      return 1;
    }
    auto* box = world.get_mut<TextBoxContent>(card);
    // The title box is nudged up by 1 on even rounds and down by 1 on odd ones, so its size
    // differs from the last layout without drifting in one direction.
    box->height = *box->height + (round % 2 == 0 ? 1.0f : -1.0f);
    // The height is written straight to the field, so the request for a new layout has to be set
    // by hand.
    box->needsLayout = true;
    // Lays out the title box directly, without the plugin, which gives the baseline for the whole
    // step.
    layout.push_back(time_us([&] { (void)varkel_plugin_text::system::sync_textbox(card, world, *manager); }));
    // The nudged title must not show up as a change in the next timed step.
    world.dirty.clear();
  }
  const double a_us = median(step);
  const double b_us = median(layout);
  std::printf("taskcard resize_step cards=1 a_us=%.1f b_us=%.1f ratio=%.4f\n", a_us, b_us, a_us / b_us);
  return 0;
}
