#pragma once
// A button is resized by scale and drawn at scale 1: the scale is folded into its size.
#include <varkel_core/world.hpp>

namespace varkel_plugin_button::fold {

// Width and height times |scale|, the corner radius times their mean, the box and shadow
// made for the new size, the scale back to 1; all marked changed. Only the rounded
// rectangle has the size a box and shadow can be made from: a button built into another
// element with some other geometry, and a scale within 0.001 of 1, are left as they are.
void fold_scale(varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity);

}  // namespace varkel_plugin_button::fold
