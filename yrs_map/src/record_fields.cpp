/*
 * Brings the stored fields of an instance in line with a JSON record by removing keys the record
 * lacks and setting only those whose value differs, so unchanged fields cause no write.
 */
#include <varkel_core/yrs_map/record_fields.hpp>

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include <varkel_base/try.hpp>
#include <varkel_core/yrs_map/mapping.hpp>

namespace varkel_core::yrs_map::record_fields {

ModelResult<> write_changed(crdt::Transaction& txn, crdt::Map instance, const varkel_base::json::Json& record,
                            std::initializer_list<std::string_view> skipped) {
  std::map<std::string, crdt::Any, std::less<>> wanted;
  for (const auto& [key, value] : record.items()) {
    if (std::ranges::find(skipped, key) != skipped.end()) continue;
    // Everything is converted before the first write, so a failed conversion leaves the instance
    // untouched.
    auto converted = VARKEL_TRY_WITH(mapping::json_to_any(value), ModelError::from);
    wanted.emplace(key, std::move(converted));
  }
  auto existing = instance.get_map(txn, "fields");
  crdt::Map fields = existing ? *existing : instance.insert_map(txn, "fields");
  for (const auto& [key, stored] : fields.entries(txn)) {
    // Skipped keys are not in `wanted` either, so a stored one is removed.
    if (!wanted.contains(key)) fields.remove(txn, key);
  }
  for (auto& [key, value] : wanted) {
    const auto stored = fields.get(txn, key);
    const crdt::Any* plain = stored ? std::get_if<crdt::Any>(&*stored) : nullptr;
    // A shared type under a wanted key counts as different and is overwritten.
    if (plain == nullptr || !(*plain == value)) fields.set(txn, key, std::move(value));
  }
  return {};
}

}  // namespace varkel_core::yrs_map::record_fields
