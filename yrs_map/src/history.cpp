/*
 * Keeps the metadata of history steps apart from the items that refer to it: an item carries a
 * small JSON object with a step number, and StepMetas maps that number to the full record. Later
 * changes can be merged into a step, and steps that no item names any more can be dropped.
 */
#include <varkel_core/yrs_map/history.hpp>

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

}  // namespace

void merge_into(HistoryMeta& step, const HistoryMeta& change) {
  // The latest selection and group win, while paths accumulate.
  step.context.selection_after = change.context.selection_after;
  step.context.group = change.context.group;
  step.paths.insert(change.paths.begin(), change.paths.end());
}

json StepMetas::add(HistoryMeta meta) {
  const std::uint64_t step = next_++;
  steps_.insert_or_assign(step, std::move(meta));
  return json{{kStepKey, step}};
}

void StepMetas::grow(const json& item_meta, const HistoryMeta& change) {
  const auto step = step_of(item_meta);
  if (!step) return;
  const auto found = steps_.find(*step);
  if (found == steps_.end()) return;
  merge_into(found->second, change);
}

const HistoryMeta& StepMetas::of(const json& item_meta) const {
  // Returned for an unknown step. Otherwise the reference leads into steps_ and dangles once
  // keep_only drops that step.
  static const HistoryMeta kNone;
  const auto step = step_of(item_meta);
  const auto found = step ? steps_.find(*step) : steps_.end();
  return found == steps_.end() ? kNone : found->second;
}

void StepMetas::keep_only(std::span<const json* const> item_metas) {
  std::unordered_map<std::uint64_t, HistoryMeta> kept;
  for (const json* item_meta : item_metas) {
    const auto step = step_of(*item_meta);
    if (!step) continue;
    // A step named twice has already moved to kept, so the second extract gives an empty node.
    if (auto found = steps_.extract(*step)) kept.insert(std::move(found));
  }
  steps_ = std::move(kept);
}

}  // namespace varkel_core::yrs_map::history
