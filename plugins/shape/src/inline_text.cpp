/*
 * Switches a shape's inline text off by putting a SuppressInlineText marker on its entity, takes
 * the marker off again, and writes it back as JSON when present.
 */
#include <varkel_plugin_shape/inline_text.hpp>

#include <fmt/format.h>

#include <varkel_core/components/core.hpp>

namespace varkel_plugin_shape::inline_text {

using varkel_core::component_registry::ComponentError;
using varkel_core::components::SuppressInlineText;

// The JSON argument is ignored, since the marker has no settings; a failed insert comes back as an
// error carrying the world's reason.
ComponentResult ShapeInlineTextSuppressorFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json&) const {
  if (auto inserted = world.insert(entity, SuppressInlineText{}); !inserted) {
    return std::unexpected(ComponentError::parse_error(
        fmt::format("failed to suppress inline text: {}", varkel_core::world::to_string(inserted.error()))));
  }
  return {};
}

ComponentResult ShapeInlineTextSuppressorFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  // Removing an absent marker counts as success.
  if (world.get<SuppressInlineText>(entity) != nullptr) (void)world.remove<SuppressInlineText>(entity);
  return {};
}

std::optional<Json> ShapeInlineTextSuppressorFactory::to_value(const VoskWorld& world, EntityId entity) const {
  if (world.get<SuppressInlineText>(entity) == nullptr) return std::nullopt;
  return Json{{"type", components::kDisableShapeTextType}};
}

}  // namespace varkel_plugin_shape::inline_text
