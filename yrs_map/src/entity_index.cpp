#include <varkel_core/yrs_map/entity_index.hpp>

namespace varkel_core::yrs_map::entity_index {

EntityIndex index(const Json& projection) {
  EntityIndex out;
  const auto entities = projection.is_object() ? projection.find("entities") : projection.end();
  if (!projection.is_object() || entities == projection.end() || !entities->is_array()) return out;
  for (const Json& entity : *entities) {
    if (!entity.is_object()) continue;
    const auto id = entity.find("id");
    if (id == entity.end() || !id->is_number_integer()) continue;
    if (!id->is_number_unsigned() && id->get<std::int64_t>() < 0) continue;
    ComponentMap components;
    const auto records = entity.find("components");
    if (records != entity.end() && records->is_array()) {
      for (const Json& record : *records) {
        const auto type = record.is_object() ? record.find("type") : record.end();
        if (!record.is_object() || type == record.end() || !type->is_string()) continue;
        components.insert_or_assign(type->get<std::string>(), record);
      }
    }
    out.insert_or_assign(id->get<std::uint64_t>(), std::move(components));
  }
  return out;
}

}  // namespace varkel_core::yrs_map::entity_index
