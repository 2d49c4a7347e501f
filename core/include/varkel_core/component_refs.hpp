#pragma once
// Entity references inside component records: the reference-path walker
// that rewrites them through a mapping, and the paste defaults of the factory interface.
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <unordered_map>

#include <varkel_core/entity.hpp>
#include <varkel_base/json.hpp>

namespace varkel_core::component_refs {

using entity::EntityId;
using varkel_base::json::Json;

// A reference value (64-bit form of an EntityId or a synced id) to its replacement.
using Mapping = std::function<std::uint64_t(std::uint64_t)>;

// The 64-bit form of a copied entity's id -> the entity the paste created for it.
using PasteIdMap = std::unordered_map<std::uint64_t, EntityId>;

// Rewrites the references at one path ("entity", "start.target"): a non-negative JSON
// integer member becomes mapping(n); in an array member every non-negative integer
// element does. A path that leads nowhere, or to anything else, changes nothing.
void at_path(Json& record, std::string_view path, const Mapping& mapping);

// at_path for each path, in order.
void translate_component_refs(Json& record, std::span<const std::string_view> paths, const Mapping& mapping);

// The paste mapping: an old value the map holds becomes the new entity's 64-bit form;
// any other value stays. The mapping refers to `map`, which must outlive it.
[[nodiscard]] Mapping paste_mapping(const PasteIdMap& map);

// The default paste offset: moves "x", "y" and the first two elements of "position" by
// (dx, dy), summed in 32-bit floats and written widened. Members that are missing, not
// numbers, not finite as 32-bit floats, or whose sum would not be finite stay as they are.
void default_apply_paste_offset(Json& record, float dx, float dy);

// Whether a JSON value is a non-negative integer (the only form a reference takes); sets n.
[[nodiscard]] bool reference_value(const Json& value, std::uint64_t& n);

}  // namespace varkel_core::component_refs
