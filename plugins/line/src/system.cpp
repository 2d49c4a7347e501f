#include <varkel_plugin_line/system.hpp>

#include <utility>

#include <varkel_core/components/exited_interactive.hpp>
#include <varkel_plugin_line/components.hpp>
#include <varkel_plugin_line/labels.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_line::system {

using components::LineLabel;
using components::PendingLineLabelCleanup;
using varkel_core::components::exited_interactive::ExitedInteractive;
using varkel_plugin_text::components::TextBoxContent;

void LineSystem::update(varkel_core::world::VoskWorld& world, varkel_core::preview::PreviewState& /*preview*/) {
  (void)labels::process_pending_line_labels(world);
  if (auto* exited = world.resource_mut<ExitedInteractive>()) {
    for (const auto entity : std::exchange(exited->entities, {})) labels::cleanup_empty_line_label(world, entity);
  }
  auto* pending = world.resource_mut<PendingLineLabelCleanup>();
  if (pending == nullptr) return;
  for (const auto line : std::exchange(pending->lines, {})) {
    const auto* label = world.get<LineLabel>(line);
    if (label == nullptr) continue;
    const auto* box = world.get<TextBoxContent>(label->text_entity);
    if (box != nullptr && (box->isEditing || box->jsEditing)) {
      if (auto* again = world.resource_mut<PendingLineLabelCleanup>()) {
        again->lines.insert(line);
      } else {
        world.insert_resource(PendingLineLabelCleanup{{line}});
      }
      continue;
    }
    labels::cleanup_empty_line_label(world, line);
  }
}

}  // namespace varkel_plugin_line::system
