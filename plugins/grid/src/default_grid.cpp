#include <varkel_plugin_grid/default_grid.hpp>

#include <varkel_core/components/core_factories.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_plugin_grid/components.hpp>

namespace varkel_plugin_grid::default_grid {

std::vector<Json> records() {
  using namespace varkel_core::components;
  return {Json{{"type", components::kGridType}},
          Json{{"type", kBoundsType}, {"size", {10000000.0, 10000000.0}}},
          Json{{"type", kBackLayerType}}};
}

bool is_grid_record(const Json& record) {
  return varkel_core::tagged_json::record_type(record) == components::kGridType;
}

}  // namespace varkel_plugin_grid::default_grid
