/*
 * Turns change events of the entities map into a record of what they touched: history paths,
 * entity ids and the `full` flag. `record` walks the events and adds to a `Touched` that the
 * caller owns, so repeated calls accumulate. For each event it takes the fine-grained paths from
 * `history_paths_from_event`, then works out the entity ids separately from the same event. An
 * event that cannot be tied to an entity sets `full` instead of being lost.
 */
#include <varkel_core/yrs_map/touched.hpp>

#include <optional>
#include <string>
#include <string_view>

#include <crdt/type_ref.hpp>

#include <varkel_core/yrs_map/projection.hpp>

namespace varkel_core::yrs_map::touched {

namespace {

using history::HistoryPath;
using projection::entity_id_of_key;

// The key segments of the event's path; index segments are dropped.
std::vector<std::string_view> key_segments(const crdt::Event& event) {
  std::vector<std::string_view> out;
  // The views point into the event's own strings, so the result must not outlive the event.
  for (const crdt::PathSegment& segment : event.path) {
    if (const auto* key = std::get_if<std::string>(&segment)) out.push_back(*key);
  }
  return out;
}

bool is_map_event(const crdt::Event& event) { return event.target.kind() == crdt::wire::TypeRef::Map; }

}  // namespace

std::vector<HistoryPath> history_paths_from_event(const crdt::Event& event, const schema::YrsSchema& schema) {
  std::vector<HistoryPath> out;
  const auto s = key_segments(event);
  const std::size_t n = s.size();
  const std::optional<std::uint64_t> parsed = n > 0 ? entity_id_of_key(s[0]) : std::nullopt;
  const bool named = parsed.has_value();
  const std::uint64_t id = parsed.value_or(0);
  const bool in_components = n > 1 && s[1] == "components";
  const auto text = schema::structural_text_component(schema);
  // Tested before the map check below, because a change inside the text component need not come
  // from a map. However deep it lies, it counts as one change of the whole component.
  if (n > 2 && in_components && text && s[2] == *text && named) {
    out.push_back({HistoryPath::Component{id, std::string(s[2])}});
    return out;
  }
  if (!is_map_event(event)) {
    if (named) out.push_back({HistoryPath::Entity{id}});
    return out;
  }
  // Depth picks the path: x changed under [id, components, transform, fields] has n == 4 and gives
  // Field{id, transform, x}, while alive changed under [id] gives the whole entity. Several keys
  // may yield the same path again.
  for (const std::string& key : event.keys_changed) {
    if (n == 0) {
      if (const auto named = entity_id_of_key(key)) out.push_back({HistoryPath::Entity{*named}});
      continue;
    }
    // Without a valid entity id there is no path to give; `record` sets `full` for such an event.
    if (!named) continue;
    if (n == 2 && in_components) {
      out.push_back({HistoryPath::Component{id, key}});
    } else if (n == 3 && in_components) {
      out.push_back({HistoryPath::Component{id, std::string(s[2])}});
    } else if (n == 4 && in_components && s[3] == "fields") {
      out.push_back({HistoryPath::Field{id, std::string(s[2]), key}});
    } else {
      out.push_back({HistoryPath::Entity{id}});
    }
  }
  return out;
}

void record(Touched& touched, const std::vector<crdt::Event>& events, const schema::YrsSchema& schema) {
  for (const crdt::Event& event : events) {
    for (HistoryPath& path : history_paths_from_event(event, schema)) touched.paths.insert(std::move(path));
    auto add = [&](std::string_view key) {
      if (const auto id = entity_id_of_key(key)) {
        touched.entities.insert(*id);
      } else {
        touched.full = true;
      }
    };
    if (!event.path.empty()) {
      if (const auto* key = std::get_if<std::string>(&event.path.front())) {
        add(*key);
      } else {
        touched.full = true;
      }
    } else if (is_map_event(event)) {
      for (const std::string& key : event.keys_changed) add(key);
    } else {
      touched.full = true;
    }
  }
}

}  // namespace varkel_core::yrs_map::touched
