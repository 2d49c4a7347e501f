#include <varkel_core/yrs_map/history.hpp>

#include <varkel_base/overloaded.hpp>

namespace varkel_core::yrs_map::history {

namespace {

using nlohmann::json;

constexpr const char* kStepKey = "step";

std::optional<std::uint64_t> step_of(const json& item_meta) {
  if (!item_meta.is_object()) return std::nullopt;
  const auto step = item_meta.find(kStepKey);
  if (step == item_meta.end() || !step->is_number_unsigned()) return std::nullopt;
  return step->get<std::uint64_t>();
}

std::uint64_t entity_of(const HistoryPath& path) {
  return std::visit([](const auto& p) { return p.entity; }, path.value);
}

}  // namespace

void merge_into(HistoryMeta& step, const HistoryMeta& change) {
  step.context.selection_after = change.context.selection_after;
  step.context.group = change.context.group;
  step.paths.insert(change.paths.begin(), change.paths.end());
}

RemoteConflicts::RemoteConflicts(const HistoryPaths& remote, std::optional<std::string_view> structural_text) {
  if (structural_text) structural_text_ = std::string(*structural_text);
  for (const HistoryPath& path : remote) {
    std::visit(varkel_base::Overloaded{
                   [&](const HistoryPath::Entity& p) {
                     any_.insert(p.entity);
                     whole_.insert(p.entity);
                   },
                   [&](const HistoryPath::Component& p) {
                     any_.insert(p.entity);
                     components_.emplace(p.entity, p.component);
                   },
                   [&](const HistoryPath::Field& p) {
                     any_.insert(p.entity);
                     field_components_.emplace(p.entity, p.component);
                     fields_.emplace(p.entity, p.component, p.field);
                   },
               },
               path.value);
  }
}

bool RemoteConflicts::conflicts(const HistoryPath& path) const {
  return std::visit(
      varkel_base::Overloaded{
          [&](const HistoryPath::Entity& p) { return any_.contains(p.entity); },
          [&](const HistoryPath::Component& p) {
            const Component key{p.entity, p.component};
            const bool text = structural_text_ && p.component == *structural_text_;
            return whole_.contains(p.entity) || (!text && components_.contains(key)) ||
                   field_components_.contains(key);
          },
          [&](const HistoryPath::Field& p) {
            return whole_.contains(p.entity) || components_.contains(Component{p.entity, p.component}) ||
                   fields_.contains({p.entity, p.component, p.field});
          },
      },
      path.value);
}

bool RemoteConflicts::conflicts(const HistoryMeta& meta) const {
  for (const HistoryPath& path : meta.paths) {
    if (conflicts(path)) return true;
  }
  return false;
}

json StepMetas::add(HistoryMeta meta) {
  const std::uint64_t step = next_++;
  index(step, meta.paths);
  steps_.insert_or_assign(step, std::move(meta));
  return json{{kStepKey, step}};
}

void StepMetas::grow(const json& item_meta, const HistoryMeta& change) {
  const auto step = step_of(item_meta);
  if (!step) return;
  const auto found = steps_.find(*step);
  if (found == steps_.end()) return;
  merge_into(found->second, change);
  index(*step, change.paths);
}

const HistoryMeta& StepMetas::of(const json& item_meta) const {
  static const HistoryMeta kNone;
  const auto step = step_of(item_meta);
  const auto found = step ? steps_.find(*step) : steps_.end();
  return found == steps_.end() ? kNone : found->second;
}

bool StepMetas::may_conflict(const RemoteConflicts& remote) const {
  for (const std::uint64_t entity : remote.entities()) {
    const auto steps = by_entity_.find(entity);
    if (steps == by_entity_.end()) continue;
    for (const std::uint64_t step : steps->second) {
      if (remote.conflicts(steps_.at(step))) return true;
    }
  }
  return false;
}

void StepMetas::keep_only(std::span<const json* const> item_metas) {
  std::unordered_map<std::uint64_t, HistoryMeta> kept;
  for (const json* item_meta : item_metas) {
    const auto step = step_of(*item_meta);
    if (!step) continue;
    if (auto found = steps_.extract(*step)) kept.insert(std::move(found));
  }
  steps_ = std::move(kept);
  by_entity_.clear();
  for (const auto& [step, meta] : steps_) index(step, meta.paths);
}

void StepMetas::index(std::uint64_t step, const HistoryPaths& paths) {
  for (const HistoryPath& path : paths) by_entity_[entity_of(path)].insert(step);
}

}  // namespace varkel_core::yrs_map::history
