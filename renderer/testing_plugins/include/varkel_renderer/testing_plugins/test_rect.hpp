/*
 * Declares a component that holds one colour, and the factory through which a component registry
 * adds it to an entity from JSON, removes it and writes it back out. One name serves as both the
 * component type and the entity kind.
 */
#pragma once
// The element kind of the engine's own tests: a solid rectangle filling its BoundingBox.
#include <array>

#include <varkel_core/component_registry.hpp>

namespace varkel_renderer::testing_plugins {

// "test.rect": {"colour": [r, g, b, a]} in 0..1, premultiplied.
struct TestRect {
  // Opaque white by default. Being premultiplied, half-transparent red is {0.5, 0, 0, 0.5}, not
  // {1, 0, 0, 0.5}.
  std::array<float, 4> colour{1.0f, 1.0f, 1.0f, 1.0f};
  friend bool operator==(const TestRect&, const TestRect&) = default;
};

// Views a string literal, so the views the factory returns stay valid for the whole program.
inline constexpr std::string_view kTestRectType = "test.rect";

class TestRectFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return kTestRectType; }
  [[nodiscard]] varkel_core::component_registry::ComponentResult add_to_entity(
      varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity,
      const varkel_base::json::Json& record) const override;
  [[nodiscard]] varkel_core::component_registry::ComponentResult remove_from_entity(
      varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) const override;
  [[nodiscard]] std::optional<varkel_base::json::Json> to_value(const varkel_core::world::VoskWorld& world,
                                                                varkel_core::entity::EntityId entity) const override;
  [[nodiscard]] std::optional<std::string_view> entity_kind() const override { return kTestRectType; }
};

}  // namespace varkel_renderer::testing_plugins
