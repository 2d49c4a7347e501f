#pragma once
// What the board's undo history records of each step: the selections around it, its
// group key, and the paths of the document it touched. A step whose paths conflict with a
// later remote change is dropped, so that undo never reverts another user's later edit.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace varkel_core::yrs_map::history {

// Ordered by variant (Entity, Component, Field), then entity, component, field.
struct HistoryPath {
  struct Entity {
    std::uint64_t entity = 0;
    auto operator<=>(const Entity&) const = default;
  };
  // One component; every change inside the structural text component is recorded so.
  struct Component {
    std::uint64_t entity = 0;
    std::string component;
    auto operator<=>(const Component&) const = default;
  };
  // One field of a "field_lww" component.
  struct Field {
    std::uint64_t entity = 0;
    std::string component;
    std::string field;
    auto operator<=>(const Field&) const = default;
  };
  std::variant<Entity, Component, Field> value;
  auto operator<=>(const HistoryPath&) const = default;
};

using HistoryPaths = std::set<HistoryPath>;

struct HistoryContext {
  std::vector<std::uint64_t> selection_before;
  std::vector<std::uint64_t> selection_after;
  std::optional<std::string> group;
  bool operator==(const HistoryContext&) const = default;
};

struct HistoryMeta {
  HistoryContext context;
  HistoryPaths paths;
  bool operator==(const HistoryMeta&) const = default;
};

// A tracked change merged into the step before it: the step keeps its selection before,
// takes the change's selection after and group, and unites the paths.
void merge_into(HistoryMeta& step, const HistoryMeta& change);

// The paths a remote change touched, ready to be asked whether a step's path conflicts
// with any of them. Two paths conflict when either is Entity and both name the same
// entity; when both are Component of the same entity and component, unless it is the
// structural text component (concurrent text edits merge in the document); when one is
// Component and the other Field of the same entity and component; when both are the same
// Field.
class RemoteConflicts {
 public:
  RemoteConflicts(const HistoryPaths& remote, std::optional<std::string_view> structural_text);
  [[nodiscard]] bool conflicts(const HistoryPath& path) const;
  [[nodiscard]] bool conflicts(const HistoryMeta& meta) const;
  // Every entity a remote path names: a step can conflict only when one of its paths names
  // one of them.
  [[nodiscard]] const std::set<std::uint64_t>& entities() const { return any_; }

 private:
  using Component = std::pair<std::uint64_t, std::string>;
  std::set<std::uint64_t> any_;           // entities named by any remote path
  std::set<std::uint64_t> whole_;         // entities of remote Entity paths
  std::set<Component> components_;        // remote Component paths
  std::set<Component> field_components_;  // components of remote Field paths
  std::set<std::tuple<std::uint64_t, std::string, std::string>> fields_;
  std::optional<std::string> structural_text_;
};

// The metas of the undo history's steps, each decoded once. A stack item carries only the
// number of its step ({"step": n}), which the item an undo or redo pushes copies; reading
// every item's meta again at every remote update would cost as much as the history is long.
// Steps are also found by the entities their paths name, so that a remote change is checked
// against the steps it may conflict with only.
class StepMetas {
 public:
  // Starts a step with the meta; returns what its stack item carries.
  [[nodiscard]] nlohmann::json add(HistoryMeta meta);
  // A change merged into the item's step.
  void grow(const nlohmann::json& item_meta, const HistoryMeta& change);
  // The item's meta; empty for an item that carries no step of these.
  [[nodiscard]] const HistoryMeta& of(const nlohmann::json& item_meta) const;
  // Whether a step on any entity of the remote change conflicts with it. Steps whose items
  // have left the stacks may still answer, until the next keep_only.
  [[nodiscard]] bool may_conflict(const RemoteConflicts& remote) const;
  // Forgets every step that none of the items carries.
  void keep_only(std::span<const nlohmann::json* const> item_metas);
  [[nodiscard]] std::size_t size() const { return steps_.size(); }

 private:
  void index(std::uint64_t step, const HistoryPaths& paths);

  std::unordered_map<std::uint64_t, HistoryMeta> steps_;
  std::map<std::uint64_t, std::set<std::uint64_t>> by_entity_;  // entity -> steps naming it
  std::uint64_t next_ = 0;
};

}  // namespace varkel_core::yrs_map::history
