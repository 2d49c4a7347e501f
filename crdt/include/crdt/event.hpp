#pragma once
// What a deep observer hears of a committed transaction: one event per changed type.
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <crdt/map.hpp>
#include <crdt/transaction.hpp>

namespace crdt {

// A step from a type to a child: a key of a map-like type, an index of a list-like one.
using PathSegment = std::variant<std::string, std::uint64_t>;

struct Event {
  // The changed type.
  SharedType target;
  // From the observed type down to the target.
  std::vector<PathSegment> path;
  // The keys (of a map) or attributes (of an XML element) that changed, in the order first
  // changed.
  std::vector<std::string> keys_changed;
};

// Called once per committed transaction that changed the observed type or anything below
// it, with the events ordered by path length.
using DeepObserver = std::function<void(const std::vector<Event>&, const Transaction&)>;

}  // namespace crdt
