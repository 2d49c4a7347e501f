// The "link" record, the descriptor, and which links the desktop may open.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/entity_link.hpp>
#include <varkel_plugin_link/factory.hpp>
#include <varkel_plugin_link/descriptor.hpp>

namespace varkel_plugin_link {
namespace {

using varkel_core::plugin_registry::Capabilities;
using varkel_core::plugin_registry::Capability;
using varkel_base::json::Json;
using varkel_core::components::EntityLink;
using varkel_core::components::LinkBoardContext;
using varkel_core::components::SameBoardLinkIndex;
using varkel_core::entity::EntityId;
using varkel_core::entity::SyncedId;
using varkel_core::world::VoskWorld;

// Shared by all tests, which works because what the factory and the descriptor write goes into the
// world or registry passed to them.
const factory::LinkFactory kFactory;
const plugin::LinkPluginDescriptor kDescriptor;

TEST(LinkRecord, ReadsAndWritesBack) {
  struct Case {
    const char* name;
    Json record;
    std::string url;
    std::optional<std::string> favicon;
    Json written;
  };
  // The written record is the cleaned form of the one read. A url that isn't a string becomes an
  // empty one, so the key is always there, while an empty or non-string favicon is left out. The
  // type is written even if the input had none.
  const Case cases[] = {
      {"url only", {{"type", "link"}, {"url", "x"}}, "x", std::nullopt, {{"type", "link"}, {"url", "x"}}},
      {"not strings", {{"url", 5}, {"faviconUrl", ""}}, "", std::nullopt, {{"type", "link"}, {"url", ""}}},
      {"favicon", {{"url", "https://a.example/"}, {"faviconUrl", "https://f.example/a.ico"}},
       "https://a.example/", "https://f.example/a.ico",
       {{"type", "link"}, {"url", "https://a.example/"}, {"faviconUrl", "https://f.example/a.ico"}}},
      {"favicon of another type", {{"url", "u"}, {"faviconUrl", 3}}, "u", std::nullopt, {{"type", "link"}, {"url", "u"}}},
  };
  for (const Case& c : cases) {
    VoskWorld world;
    const EntityId e = world.spawn_empty();
    ASSERT_TRUE(kFactory.add_to_entity(world, e, c.record)) << c.name;
    const auto* link = world.get<EntityLink>(e);
    ASSERT_NE(link, nullptr) << c.name;
    EXPECT_EQ(link->link_url, c.url) << c.name;
    EXPECT_EQ(link->favicon_url, c.favicon) << c.name;
    // Adding a link has to mark it as changed, because the renderer prunes its favicon table by
    // that mark.
    EXPECT_TRUE(world.dirty.is_component_changed<EntityLink>(e)) << c.name;
    EXPECT_EQ(kFactory.to_value(world, e), c.written) << c.name;
    EXPECT_EQ(kFactory.to_sync_value(world, e), c.written) << c.name;
  }
}

TEST(LinkRecord, SetReplacesTheWholeLinkAndRemoveAlwaysSucceeds) {
  VoskWorld world;
  const EntityId e = world.spawn_empty();
  ASSERT_TRUE(kFactory.add_to_entity(world, e, {{"url", "a"}, {"faviconUrl", "f"}}));
  // The second record names no favicon, and the first one's must not survive: a record replaces
  // the link and is not merged into it.
  ASSERT_TRUE(kFactory.set_on_entity(world, e, {{"url", "b"}}));
  EXPECT_EQ(kFactory.to_value(world, e), (Json{{"type", "link"}, {"url", "b"}}));
  ASSERT_TRUE(kFactory.remove_from_entity(world, e));
  EXPECT_EQ(kFactory.to_value(world, e), std::nullopt);
  // Removing a link that is already gone counts as success, so callers need not look first.
  EXPECT_TRUE(kFactory.remove_from_entity(world, e));
}

TEST(LinkRecord, AMissingEntityFailsWithTheWorldsError) {
  VoskWorld world;
  const EntityId gone = world.spawn_empty();
  // Spawned and removed again, so the id is well formed but refers to nothing.
  ASSERT_TRUE(world.despawn(gone));
  const auto added = kFactory.add_to_entity(world, gone, {{"url", "x"}});
  ASSERT_FALSE(added);
  // Only the start is compared, since the text goes on with the entity's id.
  EXPECT_TRUE(added.error().text.starts_with("Failed to insert EntityLink: EntityNotFound(")) << added.error().text;
  EXPECT_FALSE(kFactory.set_on_entity(world, gone, {{"url", "x"}}));
}

TEST(LinkRecord, PasteLeavesTheRecordAlone) {
  // A link has no position. The x is there as bait: an offset applied by mistake would turn 4 into
  // 14.
  Json record{{"type", "link"}, {"url", "x"}, {"x", 4}};
  const Json before = record;
  kFactory.apply_paste_offset(record, 10, 20);
  EXPECT_EQ(record, before);
}

TEST(LinkDescriptor, OptionsCapabilitiesAndSelectionUpdates) {
  VoskWorld world;
  const EntityId linked = world.spawn_empty();
  const EntityId plain = world.spawn_empty();
  ASSERT_TRUE(kFactory.add_to_entity(world, linked, {{"url", "x"}, {"faviconUrl", "f"}}));
  // The options give the URL alone; the favicon is not offered for editing.
  EXPECT_EQ(kDescriptor.get_options(world, linked), (Json{{"link", {{"url", "x"}}}}));
  EXPECT_EQ(kDescriptor.get_options(world, plain), std::nullopt);
  EXPECT_EQ(kDescriptor.get_capabilities(world, linked), (Capabilities{Capability::Link}));
  EXPECT_TRUE(kDescriptor.get_capabilities(world, plain).empty());
  // The link sits on an element of some other kind, so the descriptor offers the Link capability
  // without claiming the element.
  EXPECT_FALSE(kDescriptor.owns_entity(world, linked));

  // Clears the marks left by adding the link, so that the check at the end sees only what
  // update_selection marked.
  world.dirty.clear();
  const EntityId both[] = {linked, plain};
  // A url that isn't a string changes nothing, not even to an empty link as the factory would.
  kDescriptor.update_selection(world, both, Json{{"url", 7}});
  EXPECT_EQ(world.get<EntityLink>(linked)->link_url, "x");
  kDescriptor.update_selection(world, both, Json{{"url", "y"}});
  EXPECT_EQ(world.get<EntityLink>(linked)->link_url, "y");
  // An update from the options keeps the favicon, unlike set_on_entity, which would have dropped
  // it.
  EXPECT_EQ(world.get<EntityLink>(linked)->favicon_url, "f");
  EXPECT_EQ(world.get<EntityLink>(plain), nullptr);
  // The element without a link gets none but is marked as changed all the same, so the mark does
  // not prove that the component exists.
  EXPECT_TRUE(world.dirty.is_component_changed<EntityLink>(plain));
}

TEST(LinkDescriptor, TheHostConfigurationRebuildsTheSameBoardIndex) {
  VoskWorld world;
  // The sum is 4294967307, above the 32-bit range, so an id cut to 32 bits on its way through the
  // URL would miss the target.
  constexpr std::uint64_t kSynced = 4294967297 + 10;
  const EntityId target = world.materialize_synced(SyncedId{kSynced});
  const EntityId source = world.spawn_empty();
  // The link is added before the host's origin and board are known, so the index entry must come
  // from the rebuild that apply_host_config does.
  ASSERT_TRUE(kFactory.add_to_entity(
      world, source, {{"url", "https://app.example/board/b1?entity_id=" + std::to_string(kSynced)}}));
  kDescriptor.apply_host_config(world, {{"currentOrigin", "https://app.example"}, {"currentBoardId", "b1"}});
  const auto* context = world.resource<LinkBoardContext>();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->origin, "https://app.example");
  ASSERT_NE(world.resource<SameBoardLinkIndex>(), nullptr);
  // The index leads from the element that carries the link to the local entity standing for the
  // synced id in its URL.
  EXPECT_EQ(world.resource<SameBoardLinkIndex>()->sources.at(source), target);

  // Another record through the factory keeps the entry current.
  ASSERT_TRUE(kFactory.set_on_entity(world, source, {{"url", "https://elsewhere.example/"}}));
  EXPECT_FALSE(world.resource<SameBoardLinkIndex>()->sources.contains(source));
  // A path without an origin also counts as a link into the open board, and the entry returns
  // without another rebuild by the host.
  ASSERT_TRUE(kFactory.set_on_entity(
      world, source, {{"url", "/board/b1?entity_id=" + std::to_string(kSynced)}}));
  EXPECT_TRUE(world.resource<SameBoardLinkIndex>()->sources.contains(source));

  // With board b2 open, the link to b1 leads elsewhere and its entry has to go.
  kDescriptor.apply_host_config(world, {{"currentOrigin", "https://app.example"}, {"currentBoardId", "b2"}});
  EXPECT_TRUE(world.resource<SameBoardLinkIndex>()->sources.empty());
  // An origin that isn't a string and a missing board both become empty. The earlier values are
  // not kept, so a host must send both each time.
  kDescriptor.apply_host_config(world, {{"currentOrigin", 5}});
  EXPECT_EQ(world.resource<LinkBoardContext>()->origin, "");
  EXPECT_EQ(world.resource<LinkBoardContext>()->board_id, "");
}

TEST(LinkDescriptor, RegistersTheFactory) {
  varkel_core::component_registry::ComponentRegistry registry;
  kDescriptor.register_components(registry);
  // The registry finds the factory by "link", the type that its records carry.
  EXPECT_NE(registry.factory("link"), nullptr);
}

TEST(OpenableLinks, WebLinksWithAHostAndLinksIntoTheOpenBoard) {
  const LinkBoardContext context{"https://app.example", "b1"};
  struct Case {
    const char* url;
    bool openable;
  };
  // A web link needs a host once user name and port are set aside, so ":80" alone is not enough,
  // while a bracketed IPv6 address is. The scheme must be lower-case http or https, and other
  // schemes are refused. A relative link opens only when it leads into the context's board, b1.
  const Case cases[] = {
      {"https://web.example/page", true},
      {"http://web.example", true},
      {"https://user:pw@web.example:8443/x", true},
      {"https://[::1]:80/", true},
      {"https://", false},
      {"https:///path", false},
      {"https://:80/", false},
      {"HTTPS://web.example/", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"custom-app://open", false},
      {"/board/b1?entity_id=4294967307", true},
      {"/board/b2?entity_id=4294967307", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(plugin::is_openable_link(c.url, context), c.openable) << c.url;
}

}  // namespace
}  // namespace varkel_plugin_link
