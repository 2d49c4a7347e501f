/*
 * Moves the TestRect component between JSON records and the world. Adding parses into a local rect
 * and inserts it last, so a malformed record leaves the world untouched. Writing back gives the
 * same colour array plus the type tag.
 */
#include <varkel_renderer/testing_plugins/test_rect.hpp>

namespace varkel_renderer::testing_plugins {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentError;
using varkel_core::component_registry::ComponentResult;

ComponentResult TestRectFactory::add_to_entity(varkel_core::world::VoskWorld& world,
                                               varkel_core::entity::EntityId entity, const Json& record) const {
  TestRect rect;
  // A record without a colour keeps TestRect's default. An array of three entries, or a channel
  // that to_f32 rejects, fails the whole record.
  if (const auto colour = record.find("colour"); colour != record.end()) {
    if (!colour->is_array() || colour->size() != 4)
      return std::unexpected(ComponentError::parse_error("test.rect: colour must be four numbers"));
    for (std::size_t i = 0; i < 4; ++i) {
      const auto channel = varkel_base::json::to_f32((*colour)[i]);
      if (!channel) return std::unexpected(ComponentError::parse_error("test.rect: colour must be four numbers"));
      rect.colour[i] = *channel;
    }
  }
  if (!world.insert(entity, rect)) return std::unexpected(ComponentError::parse_error("test.rect: no such entity"));
  return {};
}

// Succeeds whether or not the entity had a rect, since the result of remove is dropped.
ComponentResult TestRectFactory::remove_from_entity(varkel_core::world::VoskWorld& world,
                                                    varkel_core::entity::EntityId entity) const {
  (void)world.remove<TestRect>(entity);
  return {};
}

std::optional<Json> TestRectFactory::to_value(const varkel_core::world::VoskWorld& world,
                                              varkel_core::entity::EntityId entity) const {
  // An entity without a rect gives nullopt rather than an empty record.
  const TestRect* rect = world.get<TestRect>(entity);
  if (rect == nullptr) return std::nullopt;
  Json colour = Json::array();
  for (const float channel : rect->colour) colour.push_back(varkel_base::json::from_f32(channel));
  return Json{{"type", kTestRectType}, {"colour", colour}};
}

}  // namespace varkel_renderer::testing_plugins
