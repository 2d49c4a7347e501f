// The label gap pass on 10,000 connectors, 1,000 of them labelled, in a grid where every label
// lies across a crossing line. Prints
//   connector label_gaps lines=10000 labels=1000 full_ms=<t> one_edit_ms=<t> ratio=<one_edit / full>
// on one line: the full pass (after a full refresh) against the incremental pass after one
// label's text changed; medians of 15.
#include <cstdio>
#include <string>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_base/testing/timing.hpp>
#include <varkel_core/components/core_factories.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_line/components.hpp>
#include <varkel_plugin_line/descriptor.hpp>
#include <varkel_plugin_line/label_gaps.hpp>
#include <varkel_plugin_line_element/render_plugin.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/descriptor.hpp>

namespace {

using varkel_base::json::Json;
using varkel_core::entity::EntityId;

// One label per ten lines gives the 1,000 labels.
constexpr int kLines = 10000, kLabelEvery = 10;

}  // namespace

int main() {
  varkel_base::clock::ManualClock clock;
  varkel_core::component_registry::ComponentRegistry registry;
  varkel_core::components::register_core_factories(registry);
  varkel_plugin_line_element::plugin::LineElementPluginDescriptor{}.register_components(registry);
  varkel_plugin_text::TextPluginDescriptor{clock}.register_components(registry);
  varkel_plugin_line::LinePluginDescriptor{}.register_components(registry);
  varkel_core::world::VoskWorld world;
  // A refused record is only reported: the entity is returned anyway and the run goes on.
  const auto spawn = [&](const std::vector<Json>& records) {
    const EntityId e = world.spawn_empty();
    if (!registry.spawn_entity_at(world, e, records)) std::fprintf(stderr, "record refused\n");
    return e;
  };
  // Horizontal lines in rows 40 apart, every tenth labelled at its middle, and vertical ones
  // through those middles.
  std::vector<EntityId> texts;
  for (int i = 0; i < kLines; ++i) {
    const double row = i / 2 % 100, column = i / 200;
    const bool across = i % 2 == 0;
    const double x = column * 300.0, y = row * 40.0;
    const EntityId line =
        spawn({Json{{"type", "line"}, {"startX", across ? x : x + 150}, {"startY", across ? y : y - 30},
                    {"endX", across ? x + 300 : x + 150}, {"endY", across ? y : y + 30}}});
    // Multiples of ten are even, so labels sit on horizontal lines only.
    if (i % kLabelEvery != 0) continue;
    const EntityId text = spawn({Json{{"type", "text.content"}, {"width", 250.0}, {"text", "label"}},
                                 Json{{"type", "parent"}, {"entity", line.to_bits()}}});
    // A finished layout of one line, 60 wide, is written by hand, so no text layout has to run
    // before the gap pass. The reference is not used after the put below, which adds another
    // component to the same entity.
    auto& box = *world.get_mut<varkel_plugin_text::components::TextBoxContent>(text);
    varkel_plugin_text::layout::LayoutResult laid_out;
    laid_out.lines.emplace_back().trimmed_width = 60;
    box.layoutCache = laid_out;
    box.needsLayout = false;
    // The box reaches 10 above and below its centre, well within the 30 that the crossing line
    // extends each way.
    world.put(text, varkel_core::components::BoundingBox{{-41, -10}, {41, 10}});
    (void)registry.add_component(world, line,
                                 Json{{"type", "line.label"}, {"textEntity", text.to_bits()}, {"positionT", 0.5}});
    texts.push_back(text);
  }
  varkel_core::preview::PreviewState preview;
  varkel_plugin_line::label_gaps::LineLabelGapSystem gaps;
  // Clearing the marks after the update is part of each timed frame; it lets the next frame see
  // only what is marked after it.
  const auto frame = [&] {
    gaps.update(world, preview);
    world.dirty.clear();
  };
  // One untimed full pass comes first, so the system has seen the whole board before measuring
  // starts.
  world.dirty.all_changed = true;
  frame();
  std::vector<double> full, one;
  const EntityId edited = texts[texts.size() / 2];
  for (int run = 0; run < 15; ++run) {
    // Each run times a full pass and then an edit, so every incremental sample follows a complete
    // refresh.
    world.dirty.all_changed = true;
    full.push_back(varkel_base::testing::time_us(frame) / 1000.0);
    // The edit is simulated by marks alone: the label on the parent line and the content of its
    // text. The text itself keeps its value, so each run does the same work.
    world.dirty.mark_component_changed<varkel_plugin_line::components::LineLabel>(world.get<varkel_core::components::Parent>(edited)->entity);
    world.dirty.mark_component_changed<varkel_plugin_text::components::TextBoxContent>(edited);
    one.push_back(varkel_base::testing::time_us(frame) / 1000.0);
  }
  // Medians keep a single slow run from shifting the result.
  const double full_ms = varkel_base::testing::median(full), one_ms = varkel_base::testing::median(one);
  std::printf("connector label_gaps lines=%d labels=%zu full_ms=%.3f one_edit_ms=%.3f ratio=%.4f\n", kLines,
              texts.size(), full_ms, one_ms, one_ms / full_ms);
  return 0;
}
