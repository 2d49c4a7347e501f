/*
 * Turns history actions into JSON and back. The wire form holds only the forward and inverse
 * commands, while the full form adds the mutation lists that are present. from_json reads both
 * forms, since it accepts missing lists.
 */
#include <varkel_editor/host/history_action.hpp>

#include <varkel_base/try.hpp>

namespace varkel_editor::host::history_action {

namespace world_command = varkel_core::world_command;
namespace mutation = varkel_core::yrs_map::mutation;
namespace tagged_json = varkel_core::tagged_json;

Json to_wire_json(const HistoryAction& action) {
  return Json{{"forward", world_command::list_to_json(action.forward)},
              {"inverse", world_command::list_to_json(action.inverse)}};
}

Json to_json(const HistoryAction& action) {
  Json out = to_wire_json(action);
  // An absent list gets no key rather than an empty array, so reading it back keeps "no mutations
  // recorded" apart from "an empty list".
  if (action.ops) out["ops"] = mutation::list_to_json(*action.ops);
  if (action.inverse_ops) out["inverse_ops"] = mutation::list_to_json(*action.inverse_ops);
  return out;
}

Json entry_to_json(std::span<const HistoryAction> entry) {
  Json out = Json::array();
  for (const HistoryAction& action : entry) out.push_back(to_json(action));
  return out;
}

namespace {

tagged_json::ReadResult<std::vector<WorldCommand>> commands(const Json& action, std::string_view key) {
  const Json* list = tagged_json::member(action, key);
  // A missing command list counts as empty, whereas one that is present but unreadable is an
  // error.
  if (list == nullptr) return std::vector<WorldCommand>{};
  return world_command::list_from_json(*list);
}

tagged_json::ReadResult<std::optional<std::vector<YrsMutation>>> mutations(const Json& action, std::string_view key) {
  const Json* list = tagged_json::member(action, key);
  if (list == nullptr) return std::nullopt;
  return VARKEL_TRY(mutation::list_from_json(*list));
}

}  // namespace

std::expected<HistoryAction, ReadError> from_json(const Json& value) {
  // The first error leaves the function at once, so the caller never receives a half-read action.
  VARKEL_TRY(tagged_json::object(value, "a history action object"));
  HistoryAction action;
  action.forward = VARKEL_TRY(commands(value, "forward"));
  action.inverse = VARKEL_TRY(commands(value, "inverse"));
  action.ops = VARKEL_TRY(mutations(value, "ops"));
  action.inverse_ops = VARKEL_TRY(mutations(value, "inverse_ops"));
  return action;
}

}  // namespace varkel_editor::host::history_action
