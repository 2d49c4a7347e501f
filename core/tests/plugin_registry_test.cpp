/*
 * Checks how render plugins are registered, replaced and looked up. PluginRegistrar takes a
 * descriptor, lets it add its component factories and bounds providers to shared registries, and
 * keeps the descriptor itself in plugins. FakeDescriptor makes each of these answers settable per
 * test. The lookup tests use RenderPluginRegistry alone and spawn entities with marker components
 * that decide which descriptor owns them.
 */
#include <varkel_core/plugin_registry.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <varkel_core/components/core.hpp>
#include <varkel_core/world.hpp>

namespace varkel_core::plugin_registry {
namespace {

using component_registry::ComponentFactory;
using component_registry::ComponentResult;
using components::EntityType;
using components::bounds_provider::BoundsProvider;

// Empty marker components: the tests use Claimed and Boxed to steer ownership, and Boxed also as
// the component a bounds provider is registered for.
struct Claimed {};
struct Boxed {};

// A factory that only names its type and says which descriptor registered it.
struct TaggedFactory : ComponentFactory {
  TaggedFactory(std::string type, int tag) : type(std::move(type)), tag(tag) {}
  // A view into this factory's own string, valid as long as the factory lives.
  std::string_view component_type() const override { return type; }
  ComponentResult add_to_entity(VoskWorld&, EntityId, const Json&) const override { return {}; }
  ComponentResult remove_from_entity(VoskWorld&, EntityId) const override { return {}; }

  std::string type;
  int tag;
};

class FakeDescriptor : public RenderPluginDescriptor {
 public:
  std::string name;
  int tag = 0;
  std::vector<std::string> factory_types;
  std::shared_ptr<const BoundsProvider> provider;  // registered for entities with Boxed
  Capabilities capabilities;
  // Owns nothing unless a test replaces it, so a descriptor with no further setting cannot turn up
  // in an owner lookup.
  std::function<bool(VoskWorld&, EntityId)> owns = [](VoskWorld&, EntityId) { return false; };

  std::string_view id() const override { return name; }
  bool owns_entity(VoskWorld& world, EntityId entity) const override { return owns(world, entity); }
  Capabilities get_capabilities(VoskWorld&, EntityId) const override { return capabilities; }
  void register_components(ComponentRegistry& components) const override {
    for (const std::string& type : factory_types) components.register_factory(std::make_unique<TaggedFactory>(type, tag));
  }
  void register_bounds(BoundsProviderRegistry& bounds) const override {
    // Without a provider nothing is registered, so a later descriptor that has none leaves an
    // earlier registration in place.
    if (provider) bounds.register_for_component<Boxed>(provider);
  }
};

std::unique_ptr<FakeDescriptor> descriptor(std::string name, int tag = 0) {
  auto d = std::make_unique<FakeDescriptor>();
  d->name = std::move(name);
  d->tag = tag;
  return d;
}

// The cast is unchecked and the pointer is used at once, so type must be one that a FakeDescriptor
// has registered, not a core factory such as transform.
int tag_of(const ComponentRegistry& components, std::string_view type) {
  return static_cast<const TaggedFactory*>(components.factory(type))->tag;
}

TEST(PluginRegistrar, ALaterDescriptorReplacesButUndoesNothing) {
  PluginRegistrar registrar;
  ASSERT_NE(registrar.components.factory("transform"), nullptr);  // the core factories come first

  auto first = descriptor("shape", 1);
  first->factory_types = {"shape.a", "shape.b"};
  first->provider = std::make_shared<BoundsProvider>();
  const BoundsProvider* first_provider = first->provider.get();
  auto second = descriptor("shape", 2);
  second->factory_types = {"shape.a"};
  // Taken before the move. Moving a unique_ptr keeps the object's address, so the pointer can be
  // compared later.
  const RenderPluginDescriptor* second_ptr = second.get();

  registrar.register_plugin(descriptor("frame"));
  registrar.register_plugin(std::move(first));
  registrar.register_plugin(std::move(second));

  EXPECT_EQ(registrar.plugins.get("shape"), second_ptr);
  ASSERT_EQ(registrar.plugins.descriptors().size(), 2u);
  EXPECT_EQ(registrar.plugins.descriptors()[1].get(), second_ptr);  // in the place of the first
  // The second descriptor registers shape.a again and its tag 2 wins. It does not name shape.b, so
  // the factory with tag 1 stays although its descriptor was replaced.
  EXPECT_EQ(tag_of(registrar.components, "shape.a"), 2);
  EXPECT_EQ(tag_of(registrar.components, "shape.b"), 1);
  VoskWorld world;
  const EntityId boxed = world.spawn(Boxed{});
  EXPECT_EQ(registrar.bounds.provider_for(world, boxed), first_provider);
  EXPECT_EQ(registrar.plugins.get("missing"), nullptr);
}

TEST(RenderPluginRegistry, CapabilitiesOfEveryDescriptorSortedOnce) {
  RenderPluginRegistry plugins;
  auto a = descriptor("a");
  a->capabilities = {Capability::Shape, Capability::LayoutItem};
  auto b = descriptor("b");
  b->capabilities = {Capability::Layout, Capability::Shape};
  plugins.insert(std::move(a));
  plugins.insert(std::move(b));
  plugins.insert(descriptor("c"));
  VoskWorld world;
  // The entity is empty and no descriptor owns it, yet their capabilities are merged, so ownership
  // plays no part here. Shape comes from both a and b and appears once; c adds nothing.
  EXPECT_EQ(plugins.get_capabilities_for_entity(world, world.spawn_empty()),
            (Capabilities{Capability::Layout, Capability::LayoutItem, Capability::Shape}));
}

TEST(RenderPluginRegistry, FindsTheNamedOwnerThenAnyClaimant) {
  RenderPluginRegistry plugins;
  auto claims_all = descriptor("any");
  claims_all->owns = [](VoskWorld& world, EntityId entity) { return world.get<Claimed>(entity) != nullptr; };
  auto kind = descriptor("kind");
  kind->owns = [](VoskWorld& world, EntityId entity) { return world.get<Boxed>(entity) != nullptr; };
  const RenderPluginDescriptor* any_ptr = claims_all.get();
  const RenderPluginDescriptor* kind_ptr = kind.get();
  // Goes in first, so that registration order alone would pick it for the entity that carries both
  // markers.
  plugins.insert(std::move(claims_all));
  plugins.insert(std::move(kind));

  VoskWorld world;
  // Named by its kind and owned: found before the earlier claimant.
  const EntityId owned = world.spawn(EntityType{"kind"}, Boxed{}, Claimed{});
  // Named, but its descriptor disowns it: another claimant answers.
  const EntityId disowned = world.spawn(EntityType{"kind"}, Claimed{});
  const EntityId unclaimed = world.spawn(EntityType{"kind"});
  EXPECT_EQ(plugins.find_for_entity(world, owned), kind_ptr);
  EXPECT_EQ(plugins.find_for_entity(world, disowned), any_ptr);
  // The entity names kind but has neither Boxed nor Claimed, so both descriptors refuse it and the
  // answer is null.
  EXPECT_EQ(plugins.find_for_entity(world, unclaimed), nullptr);
}

}  // namespace
}  // namespace varkel_core::plugin_registry
