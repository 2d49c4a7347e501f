/*
 * Converts between UI events, which carry a name and a JSON payload, and a variant with separate
 * types for commits, selections and previews. Events with other names pass through whole. A commit
 * keeps nothing but its readable actions, so further payload fields, such as the intent set by
 * canonical_history_event, do not survive a trip through both functions.
 */
#include <varkel_editor/host/host_event.hpp>

#include <string>
#include <utility>

#include <varkel_base/log.hpp>
#include <varkel_base/overloaded.hpp>

namespace varkel_editor::host::host_event {

namespace {

const std::string kLogTarget = "varkel_editor::host::host_event";
constexpr std::string_view kWorldCommit = "world_commit";
constexpr std::string_view kSelection = "selection";
constexpr std::string_view kPreview = "preview";

}  // namespace

// For a passed-through event the view points into that event's own name, so it must not outlive
// this object or a change to it.
std::string_view HostEvent::name() const {
  return std::visit(varkel_base::Overloaded{
                        [](const WorldCommit&) { return kWorldCommit; },
                        [](const Selection&) { return kSelection; },
                        [](const Preview&) { return kPreview; },
                        [](const UIEvent& event) { return std::string_view(event.name); },
                    },
                    value);
}

HostEvent from_ui_event(UIEvent event) {
  if (event.name == kWorldCommit) {
    WorldCommit commit;
    // A commit without a payload, or whose actions are missing or not an array, still becomes a
    // commit, with no actions.
    if (event.payload && event.payload->is_object()) {
      const auto actions = event.payload->find("actions");
      if (actions != event.payload->end() && actions->is_array()) {
        for (const Json& action : *actions) {
          // One bad action does not cost the others: if the second of three cannot be read, the
          // first and third remain in order.
          if (auto read = history_action::from_json(action)) {
            commit.actions.push_back(std::move(*read));
          } else {
            varkel_base::log::logger(kLogTarget)->warn("Left out a history action that cannot be read: {}",
                                                       varkel_core::tagged_json::to_string(read.error()));
          }
        }
      }
    }
    return {std::move(commit)};
  }
  if (event.name == kSelection) return {Selection{std::move(event.payload)}};
  if (event.name == kPreview) return {Preview{std::move(event.payload)}};
  return {std::move(event)};
}

UIEvent to_ui_event(HostEvent event) {
  // The event was taken by value and is visited in place, which lets the handlers move payloads
  // out of it.
  return std::visit(varkel_base::Overloaded{
                        [](WorldCommit& commit) {
                          return UIEvent{std::string(kWorldCommit),
                                         Json{{"actions", history_action::entry_to_json(commit.actions)}}};
                        },
                        [](Selection& selection) { return UIEvent{std::string(kSelection), std::move(selection.payload)}; },
                        [](Preview& preview) { return UIEvent{std::string(kPreview), std::move(preview.payload)}; },
                        [](UIEvent& named) { return std::move(named); },
                    },
                    event.value);
}

}  // namespace varkel_editor::host::host_event
