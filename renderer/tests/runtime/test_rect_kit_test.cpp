// The test element kind registers itself as a real element kind does.
#include <gtest/gtest.h>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_renderer/testing_plugins/test_rect_descriptor.hpp>

#include "runtime_fixture.hpp"

namespace varkel_renderer::runtime::testing {
namespace {

using testing_plugins::TestRectDescriptor;
using varkel_core::components::handles::HandleMode;

// One descriptor fills both registries, and the checks then go through the registries by kind name
// and entity, so they exercise the registration as well as the factory and provider behind it.
TEST(TestRectKit, DescriptorRegistersTheFactoryAndASwitchableBoundsProvider) {
  const TestRectDescriptor descriptor;
  varkel_core::component_registry::ComponentRegistry components;
  descriptor.register_components(components);
  varkel_core::bounds_provider_registry::BoundsProviderRegistry bounds;
  descriptor.register_bounds(bounds);

  VoskWorld world;
  const auto* factory = components.factory("test.rect");
  ASSERT_NE(factory, nullptr);
  const EntityId entity = world.spawn_empty();
  // A colour of two components and one with a string among its four are both refused. The valid
  // call below uses the same entity.
  EXPECT_FALSE(factory->add_to_entity(world, entity, {{"type", "test.rect"}, {"colour", {1, 0}}}));
  EXPECT_FALSE(factory->add_to_entity(world, entity, {{"type", "test.rect"}, {"colour", {1, 0, "x", 1}}}));
  ASSERT_TRUE(factory->add_to_entity(world, entity, {{"type", "test.rect"}, {"colour", {0, 0.5, 1, 1}}}));
  EXPECT_EQ(*world.get<TestRect>(entity), (TestRect{{0.0f, 0.5f, 1.0f, 1.0f}}));
  // The comparison is on text, so key order and number form count: the integers 0 and 1 given
  // above come back as 0.0 and 1.0.
  EXPECT_EQ(factory->to_value(world, entity)->dump(), R"({"colour":[0.0,0.5,1.0,1.0],"type":"test.rect"})");
  EXPECT_TRUE(descriptor.owns_entity(world, entity));

  EXPECT_EQ(bounds.provider_for(world, entity), descriptor.bounds().get());
  EXPECT_EQ(bounds.resize_handle_mode(world, entity), HandleMode::CornersAndEdges);
  // The mode changes after registration and nothing is registered again, so the registry has to
  // read it from the shared provider at query time.
  descriptor.bounds()->handle_mode = HandleMode::None;
  EXPECT_EQ(bounds.resize_handle_mode(world, entity), HandleMode::None);
}

}  // namespace
}  // namespace varkel_renderer::runtime::testing
