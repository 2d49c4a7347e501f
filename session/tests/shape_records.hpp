#pragma once
// Records of the shared document for boards made in tests.
#include <cstdint>

#include <varkel_base/json.hpp>
#include <varkel_core/world_command.hpp>

namespace varkel_session::testing {

// A rectangle of the size centred at the point.
inline varkel_core::world_command::WorldCommand rectangle(std::uint64_t id, double x, double y, double width,
                                                          double height) {
  using varkel_base::json::Json;
  varkel_core::world_command::WorldCommand spawn;
  spawn.value = varkel_core::world_command::Spawn{
      *varkel_core::entity::EntityId::from_bits(id),
      {Json{{"type", "shape-element.geometry"}, {"shape", "rect"}, {"width", width}, {"height", height}},
       Json{{"type", "transform"}, {"position", {x, y}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}}}};
  return spawn;
}

}  // namespace varkel_session::testing
