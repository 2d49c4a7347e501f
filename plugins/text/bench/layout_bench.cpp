// Text boxes laid out in a world with the generated roboto atlas. Prints
//   text layout chars=10000 layout_ms=<t> keystroke_ratio=<r> caret_ratio=<r>
// a full layout of a box of 10,000 styled characters at width 300; one character typed in
// its middle (the edit and the layout it causes) against that layout (goal r <= 1.2); and
// the caret redrawn after a line move against it (goal r <= 0.05). And
//   text board_load boxes=1000 frames=<n> max_pass_ms=<t> budget_ratio=<r>
// a board of 1,000 changed boxes of 100 characters, 50 of them in view, laid out by the text
// plugin frame after frame until none waits (goal n <= 17), with the slowest pass that laid
// out boxes out of view against the budget of 8 ms plus one box (goal r <= 1). And
//   text board_load_workers boxes=1000 draw_ms=<t> in_place_ms=<t> ratio=<r>
// the same board driven with a task set, its layouts made on the kept workers: the time its
// passes took on the thread that draws until every box was laid out, against the same in
// place (the passes of the line above). And
//   text board_load_empty boxes=10000 draw_ms=<t> per_box_us=<t>
// a board of 10,000 empty boxes (as every plain shape holds one) laid out in place frame
// after frame until none waits: the time its passes took, and that time per box. And
//   text layout_large chars=1000000 paragraphs=<n> layout_ms=<t> per_char_ns=<t> small_per_char_ns=<t> ratio=<r>
// a box of 1,000,000 styled characters in paragraphs of 70 laid out in a world, its time per
// character against the same at 10,000 characters (goal r <= 2: a layout linear in the text).
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_text/render_plugin.hpp>
#include <varkel_plugin_text/sync.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>
#include <varkel_utils/net/local_tasks.hpp>

#include "../tests/generated_fonts.hpp"
#include "styled_text.hpp"

namespace {

using namespace varkel_plugin_text;
using components::TextBoxContent;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

constexpr float kWidth = 300.0f;
constexpr std::size_t kBoxes = 1000;
constexpr std::size_t kInView = 50;
constexpr std::size_t kEmptyBoxes = 10'000;
constexpr std::size_t kLargeChars = 1'000'000;
constexpr std::size_t kLargeParagraphChars = 70;

TextBoxContent box_of(text_box::RichContent content) {
  TextBoxContent box = TextBoxContent(kWidth).with_font("roboto");
  box.content = std::move(content);
  return box;
}

// Laid out again from the same inputs: past the signature.
std::size_t relayout(VoskWorld& world, EntityId entity, varkel_plugin_text_element::font_manager::FontManager& fonts) {
  (void)world.remove<components::TextLayoutSignature>(entity);
  world.get_mut<TextBoxContent>(entity)->needsLayout = true;
  return system::sync_textbox(entity, world, fonts) ? 1 : 0;
}

void layout_line(varkel_plugin_text_element::font_manager::FontManager& fonts) {
  VoskWorld world;
  TextBoxContent box = box_of(bench::styled_text());
  box.isEditing = true;
  const EntityId entity = world.spawn(std::move(box), Transform{});
  const double layout_us = bench::median_us(11, [&] { return relayout(world, entity, fonts); });

  const std::size_t middle = world.get<TextBoxContent>(entity)->content.to_plain_text().size() / 2;
  const double keystroke_us = bench::median_us(11, [&] {
    auto* current = world.get_mut<TextBoxContent>(entity);
    std::string text = current->content.to_plain_text();
    text.insert(middle, 1, 'x');
    current->content = current->content.apply_edit(middle, 0, 1, text);
    current->needsLayout = true;
    return system::sync_textbox(entity, world, fonts) ? std::size_t{1} : std::size_t{0};
  });

  const double caret_us = bench::median_us(11, [&] {
    auto* current = world.get_mut<TextBoxContent>(entity);
    current->pendingVerticalMove = 1;
    return system::sync_textbox(entity, world, fonts) ? std::size_t{1} : std::size_t{0};
  });
  std::printf("text layout chars=%zu layout_ms=%.2f keystroke_ratio=%.2f caret_ratio=%.3f\n", bench::kChars,
              layout_us / 1000.0, keystroke_us / layout_us, caret_us / layout_us);
}

// The median layout of a box of the text, in nanoseconds per character of its plain text.
double layout_ns_per_char(const text_box::RichContent& content, int runs,
                          varkel_plugin_text_element::font_manager::FontManager& fonts, double& layout_ms) {
  const double chars = static_cast<double>(content.to_plain_text().size());
  VoskWorld world;
  const EntityId entity = world.spawn(box_of(content), Transform{});
  const double us = bench::median_us(runs, [&] { return relayout(world, entity, fonts); });
  layout_ms = us / 1000.0;
  return us * 1000.0 / chars;
}

void layout_large_line(varkel_plugin_text_element::font_manager::FontManager& fonts) {
  double small_ms = 0.0;
  const double small_ns =
      layout_ns_per_char(bench::styled_text(bench::kChars, kLargeParagraphChars), 11, fonts, small_ms);
  double large_ms = 0.0;
  const double large_ns =
      layout_ns_per_char(bench::styled_text(kLargeChars, kLargeParagraphChars), 3, fonts, large_ms);
  std::printf("text layout_large chars=%zu paragraphs=%zu layout_ms=%.1f per_char_ns=%.1f small_per_char_ns=%.1f "
              "ratio=%.2f\n",
              kLargeChars, kLargeChars / kLargeParagraphChars, large_ms, large_ns, small_ns, large_ns / small_ns);
}

// The board of board_load_line's comment, laid out by the text plugin frame after frame until
// none waits; with `tasks`, driven between frames, the layouts are made on the workers.
struct BoardLoad {
  std::size_t frames = 0;
  double total_ms = 0.0;
  double slowest_later_ms = 0.0;
};

BoardLoad load_board(const varkel_plugin_text_element::font_manager::FontManager& loaded,
                     varkel_utils::net::local_tasks::LocalTaskSet* tasks, const text_box::RichContent& content,
                     std::size_t boxes) {
  const varkel_base::clock::SteadyClock clock;
  VoskWorld world;
  auto fonts = std::make_shared<varkel_plugin_text_element::font_manager::FontManager>(loaded);
  varkel_plugin_text_element::font_loading::share_with_world(world, fonts);
  world.insert_resource(varkel_core::components::runtime_resources::CameraViewport{{0.0f, 0.0f}, 800.0f, 450.0f, 1.0f});
  for (std::size_t i = 0; i < boxes; ++i) {
    // Fifty boxes in a row in view, the rest far to the right.
    const float x = i < kInView ? -750.0f + 30.0f * static_cast<float>(i) : 100'000.0f + 400.0f * static_cast<float>(i);
    (void)world.spawn(box_of(content), Transform{{x, 0.0f}, {1.0f, 1.0f}, 0.0f, 0.0f});
  }
  plugin::TextPlugin text(clock);
  BoardLoad out;
  const auto frame = [&] {
    const double t0 = clock.now_ms();
    text.update_world(world, {}, t0);
    const double pass_ms = clock.now_ms() - t0;
    out.total_ms += pass_ms;
    // The first pass also lays out every box in view.
    if (out.frames > 0) out.slowest_later_ms = std::max(out.slowest_later_ms, pass_ms);
    world.dirty.clear();
    ++out.frames;
  };
  do {
    if (tasks == nullptr) {
      frame();
      continue;
    }
    const auto entered = tasks->enter();
    // As the headless render waits between frames while nothing came back.
    if (tasks->poll() == 0 && out.frames > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    frame();
  } while (text.requires_continuous_update() && out.frames < 100'000);
  return out;
}

void board_load_line(const varkel_plugin_text_element::font_manager::FontManager& loaded) {
  const text_box::RichContent content = bench::styled_text(bench::kParagraphChars);
  const BoardLoad in_place = load_board(loaded, nullptr, content, kBoxes);
  // One box of the board, laid out alone.
  VoskWorld single;
  const EntityId one = single.spawn(box_of(bench::styled_text(bench::kParagraphChars)), Transform{});
  auto own = loaded;
  const double box_ms = bench::median_us(21, [&] { return relayout(single, one, own); }) / 1000.0;
  std::printf("text board_load boxes=%zu frames=%zu max_pass_ms=%.2f budget_ratio=%.2f\n", kBoxes, in_place.frames,
              in_place.slowest_later_ms, in_place.slowest_later_ms / (plugin::kLayoutBudgetMs + box_ms));

  varkel_utils::net::local_tasks::LocalTaskSet tasks;
  const BoardLoad workers = load_board(loaded, &tasks, content, kBoxes);
  std::printf("text board_load_workers boxes=%zu draw_ms=%.2f in_place_ms=%.2f ratio=%.2f\n", kBoxes,
              workers.total_ms, in_place.total_ms, workers.total_ms / in_place.total_ms);

  const BoardLoad empty = load_board(loaded, nullptr, TextBoxContent(kWidth).content, kEmptyBoxes);
  std::printf("text board_load_empty boxes=%zu draw_ms=%.2f per_box_us=%.2f\n", kEmptyBoxes, empty.total_ms,
              empty.total_ms * 1000.0 / static_cast<double>(kEmptyBoxes));
}

}  // namespace

int main() {
  auto fonts = testing::generated_roboto(varkel_base::testing::build_path("asset-root"));
  if (!fonts) {
    std::fprintf(stderr, "the generated asset root lacks the roboto faces\n");
    return 1;
  }
  layout_line(*fonts);
  board_load_line(*fonts);
  layout_large_line(*fonts);
  return 0;
}
