#pragma once
// What committed transactions touched under the "entities" root, as a deep observer of that
// map records it: the entity ids, the history paths, and whether some change could not be
// attributed to an id (then the next reconcile must cover the whole document).
#include <cstdint>
#include <set>
#include <vector>

#include <crdt/event.hpp>

#include <varkel_core/yrs_map/history.hpp>
#include <varkel_core/yrs_map/schema.hpp>

namespace varkel_core::yrs_map::touched {

struct Touched {
  std::set<std::uint64_t> entities;
  history::HistoryPaths paths;
  bool full = false;
};

// The paths of one event, its path taken relative to "entities": entity id, "alive" or
// "components", component type, then "fields" or another key of the instance. Keys that
// name no entity id add nothing.
[[nodiscard]] std::vector<history::HistoryPath> history_paths_from_event(const crdt::Event& event,
                                                                         const schema::YrsSchema& schema);

// Adds the events' paths and entities to the record.
void record(Touched& touched, const std::vector<crdt::Event>& events, const schema::YrsSchema& schema);

}  // namespace varkel_core::yrs_map::touched
