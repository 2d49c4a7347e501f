/*
 * Ends a resize by folding the entity's scale into its size with fold_scale; other gestures change
 * nothing here.
 */
#include <varkel_plugin_button/bounds.hpp>

#include "fold.hpp"

namespace varkel_plugin_button::bounds {

void ButtonBoundsProvider::finish_transform(varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity,
                                            TransformGesture gesture) const {
  if (gesture == TransformGesture::Resize) fold::fold_scale(world, entity);
}

}  // namespace varkel_plugin_button::bounds
