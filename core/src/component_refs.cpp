/*
 * Rewrites entity references inside component records and shifts pasted records.
 * translate_component_refs walks dotted member paths, asks reference_value which members count as
 * ids, and replaces those through a Mapping such as the one paste_mapping builds. The paste offset
 * is separate and touches only coordinates. Both edit the caller's record in place and leave alone
 * what they cannot read.
 */
#include <varkel_core/component_refs.hpp>

#include <cmath>

namespace varkel_core::component_refs {

bool reference_value(const Json& value, std::uint64_t& n) {
  // Unsigned is tested first because a value above the signed 64-bit range would not survive the
  // signed branch below.
  if (value.is_number_unsigned()) {
    n = value.get<std::uint64_t>();
    return true;
  }
  if (value.is_number_integer()) {
    const auto s = value.get<std::int64_t>();
    if (s < 0) return false;
    n = static_cast<std::uint64_t>(s);
    return true;
  }
  return false;  // floats (even 5.0), strings and the rest are not references
}

// Dots step through nested objects only; an array is expanded just at the last key. With path
// "a.b" and a mapping of 5 to 9, {"a":{"b":[5,"x"]}} becomes {"a":{"b":[9,"x"]}}. A missing step
// leaves the record as it was.
void at_path(Json& record, std::string_view path, const Mapping& mapping) {
  Json* current = &record;
  std::string_view rest = path;
  for (;;) {
    const auto dot = rest.find('.');
    const std::string_view key = rest.substr(0, dot);
    if (!current->is_object()) return;
    auto it = current->find(key);
    if (it == current->end()) return;
    if (dot == std::string_view::npos) {
      Json& member = *it;
      std::uint64_t n = 0;
      if (reference_value(member, n)) {
        member = Json(mapping(n));
      } else if (member.is_array()) {
        for (Json& element : member) {
          if (reference_value(element, n)) element = Json(mapping(n));
        }
      }
      return;
    }
    current = &*it;
    rest = rest.substr(dot + 1);
  }
}

// Paths run one after another on the same record, so a member reached by two paths is mapped
// twice.
void translate_component_refs(Json& record, std::span<const std::string_view> paths, const Mapping& mapping) {
  for (const std::string_view path : paths) at_path(record, path, mapping);
}

// The result holds a reference to the map, which must outlive it. Ids outside the map come back
// unchanged.
Mapping paste_mapping(const PasteIdMap& map) {
  return [&map](std::uint64_t value) {
    auto it = map.find(value);
    return it == map.end() ? value : it->second.to_bits();
  };
}

namespace {

// member = (member as f32) + delta, written as the f32 widened; left alone when the
// member or the sum is not a finite 32-bit float.
void shift(Json& member, float delta) {
  const auto value = varkel_base::json::to_f32(member);
  if (!value) return;
  const float sum = *value + delta;
  if (!std::isfinite(sum)) return;
  member = varkel_base::json::from_f32(sum);
}

}  // namespace

void default_apply_paste_offset(Json& record, float dx, float dy) {
  if (!record.is_object()) return;
  if (auto it = record.find("x"); it != record.end()) shift(*it, dx);
  if (auto it = record.find("y"); it != record.end()) shift(*it, dy);
  // Elements past the second stay: [10, 20, 5] moved by (3, 4) becomes [13, 24, 5].
  if (auto it = record.find("position"); it != record.end() && it->is_array() && it->size() >= 2) {
    shift((*it)[0], dx);
    shift((*it)[1], dy);
  }
}

}  // namespace varkel_core::component_refs
