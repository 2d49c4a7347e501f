/*
 * Drives the layout descriptor against a small test world: the options it reports, the JSON
 * updates it applies and the questions the host asks it. Selected bundles the world, the
 * descriptor and one 400 by 300 grid container. Its update calls send a single-entity selection
 * through update_selection and then read the component back from the world, so the expectations
 * see stored state and not a return value. Within a test the updates add up, which makes their
 * order matter.
 */
#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/layout_sort.hpp>
#include <varkel_plugin_layout/descriptor.hpp>
#include <varkel_plugin_layout/update.hpp>

#include "layout_world.hpp"

namespace varkel_plugin_layout {
namespace {

using varkel_core::plugin_registry::Capabilities;
using varkel_core::plugin_registry::Capability;
using components::LayoutContainer;
using components::LayoutItem;
using components::LayoutLength;
using components::LayoutMode;
using testing::LayoutWorld;
using testing::parse;
using varkel_core::components::layout_sort::LayoutSortField;
using varkel_core::components::layout_sort::LayoutSortMetadata;
using varkel_core::components::layout_sort::NonLayoutItem;

constexpr const char* kGrid = R"({"type":"layout","mode":"grid"})";

struct Selected {
  LayoutWorld t;
  LayoutPluginDescriptor descriptor;
  // Built from t, so t has to be declared before it.
  EntityId container = t.container(0, 0, 400, 300, kGrid);

  // Null means that the entity holds no container after the update, which is how the tests observe
  // removal.
  const LayoutContainer* update(std::string_view json, EntityId entity) {
    const EntityId ids[] = {entity};
    descriptor.update_selection(t.world, ids, parse(json));
    return t.world.get<LayoutContainer>(entity);
  }
  // Dereferences the result, so it suits just those updates that leave the container in place.
  const LayoutContainer& update(std::string_view json) { return *update(json, container); }
};

TEST(LayoutDescriptor, OptionsOfContainersAndItems) {
  Selected s;
  EXPECT_EQ(s.descriptor.get_options(s.t.world, s.t.box(0, 0, 10, 10)), std::nullopt);
  // This entity is a container and an item at once, so its options must carry both sections. Its
  // JSON has no mode, which reads back as "none".
  const EntityId nested = s.t.container(0, 0, 100, 100, R"({"type":"layout"})");
  s.t.make_item(nested, s.container);
  const auto both = s.descriptor.get_options(s.t.world, nested);
  ASSERT_TRUE(both);
  EXPECT_EQ((*both)["layout"]["mode"], "none");
  EXPECT_EQ((*both)["layoutItem"]["container"], s.container.to_bits());
  EXPECT_EQ(s.descriptor.get_capabilities(s.t.world, nested), (Capabilities{Capability::Layout, Capability::Shape, Capability::LayoutItem}));

  const EntityId first = s.t.item(s.container, 10, 10);
  // The key "manual" repeats a built-in one and must not be listed twice.
  s.t.world.put(first, LayoutSortMetadata{{{"sticker.reaction_count", "Reaction Count", 2.0},
                                                    {"sticker.author", "Author", std::string("a")},
                                                    {"manual", "Again", 1.0}}});
  const EntityId second = s.t.item(s.container, 10, 10);
  // The same two keys in the opposite order: the expected list keeps the order in which the first
  // item gave them.
  s.t.world.put(second, LayoutSortMetadata{{{"sticker.author", "Author", std::string("b")},
                                                     {"sticker.reaction_count", "Reaction Count", 1.0}}});
  const EntityId badge = s.t.item(s.container, 10, 10);
  // Marked as a non-layout item, the badge must not contribute its sort key, although it belongs
  // to the container.
  s.t.world.put(badge, NonLayoutItem{});
  s.t.world.put(badge, LayoutSortMetadata{{{"badge.only", "Badge", true}}});
  std::vector<std::string> keys;
  const auto options = s.descriptor.get_options(s.t.world, s.container);
  ASSERT_TRUE(options);
  for (const auto& entry : (*options)["layout"]["availableSortKeys"]) {
    keys.push_back(entry["key"]);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"manual", "added_to_layout", "sticker.reaction_count", "sticker.author"}));
}

TEST(LayoutDescriptor, UpdatesSetTheSettingsTheyGive) {
  Selected s;
  EXPECT_EQ(s.update(R"({"gap":8})").gap_y, 8.0f);
  EXPECT_EQ(s.update(R"({"gap":8,"gapY":30})").gap_y, 30.0f);
  EXPECT_EQ(s.update(R"({"gapX":5})").gap_x, 5.0f);
  // The 30 comes from the update two lines up; gapX leaves the other axis alone.
  EXPECT_EQ(s.update(R"({"gapX":5})").gap_y, 30.0f);
  EXPECT_EQ(s.update(R"({"padding":{"top":10}})").padding, (components::Padding{10, 24, 24, 24}));
  // A bare number is no padding object, so the padding of the previous update stays.
  EXPECT_EQ(s.update(R"({"padding":10})").padding, (components::Padding{10, 24, 24, 24}));
  EXPECT_EQ(s.update(R"({"sort":{"key":" sticker.author ","direction":"desc"}})").sort,
            (components::LayoutSortRule{"sticker.author", true}));
  // The direction is compared exactly, so upper case "DESC" sorts ascending.
  EXPECT_EQ(s.update(R"({"sort":{"key":"sticker.author","direction":"DESC"}})").sort,
            (components::LayoutSortRule{"sticker.author", false}));
  for (const char* clears : {R"({"sort":null})", R"({"sort":"x"})", R"({"sort":{"key":" manual "}})", R"({"sort":{"key":""}})"}) {
    // A rule is set before each case, so the empty result has to come from the clearing update
    // itself.
    s.update(R"({"sort":{"key":"k"}})");
    EXPECT_EQ(s.update(clears).sort, std::nullopt) << clears;
  }
  EXPECT_EQ(s.update(R"({"layout":{"gridColumns":3},"gridColumns":5})").grid_columns, 3u);
  // Neither 2.5 nor -1 is a count, so the 3 set before remains.
  EXPECT_EQ(s.update(R"({"gridColumns":2.5})").grid_columns, 3u);
  EXPECT_EQ(s.update(R"({"gridColumns":-1})").grid_columns, 3u);
  // 4294967298 is 2^32 + 2, and its low 32 bits are 2.
  EXPECT_EQ(s.update(R"({"gridColumns":4294967298})").grid_columns, 2u);
}

TEST(LayoutDescriptor, ModesMakeAndRemoveContainers) {
  Selected s;
  const EntityId rectangle = s.t.box(0, 0, 50, 50);
  // Without a mode, an update does not turn a plain rectangle into a container.
  EXPECT_EQ(s.update(R"({"gap":4})", rectangle), nullptr);
  const auto* made = s.update(R"({"mode":"grid"})", rectangle);
  ASSERT_NE(made, nullptr);
  // A new container has the default settings apart from its mode.
  LayoutContainer grid;
  grid.mode = LayoutMode::Grid;
  EXPECT_EQ(*made, grid);
  const EntityId item = s.t.item(s.container, 10, 10);
  // "flex" is not a known mode and reads as None, which removes the container. Its item keeps the
  // LayoutItem component.
  EXPECT_EQ(s.update(R"({"mode":"flex"})", s.container), nullptr);
  EXPECT_NE(s.t.world.get<LayoutItem>(item), nullptr);
}

// A container read without a mode keeps its settings through a change of its gap.
TEST(LayoutDescriptor, AChangeToAModeNoneContainerKeepsIt) {
  Selected s;
  const EntityId plain = s.t.container(0, 0, 100, 100, R"({"type":"layout"})");
  // What removes a container is an update that names a mode reading as None, not the None already
  // stored in it.
  const auto* kept = s.update(R"({"gap":4})", plain);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->mode, LayoutMode::None);
  EXPECT_EQ(kept->gap_x, 4.0f);
}

TEST(LayoutDescriptor, ItemLengthsAndHostQuestions) {
  Selected s;
  const EntityId a = s.t.item(s.container, 10, 10), b = s.t.item(s.container, 10, 10), c = s.t.item(s.container, 10, 10);
  s.update(R"({"width":{"kind":"px","value":120}})", a);
  EXPECT_EQ(s.t.world.get<LayoutItem>(a)->width, LayoutLength::px(120));
  EXPECT_EQ(s.t.world.get<LayoutItem>(a)->height, LayoutLength::automatic());
  // A percent without a value is stored as 0 percent.
  s.update(R"({"width":{"kind":"percent"}})", a);
  EXPECT_EQ(s.t.world.get<LayoutItem>(a)->width, LayoutLength::percent(0));
  // Item lengths may sit under "layoutItem", just as container settings may sit under "layout".
  s.update(R"({"layoutItem":{"height":{"kind":"percent","value":50}}})", b);
  EXPECT_EQ(s.t.world.get<LayoutItem>(b)->height, LayoutLength::percent(50));
  const EntityId plain = s.t.box(0, 0, 5, 5);
  // A length update does not make an item of an element that is none.
  s.update(R"({"width":"auto"})", plain);
  EXPECT_EQ(s.t.world.get<LayoutItem>(plain), nullptr);

  const EntityId items[] = {a, b, c};
  // Three items of one container yield that container once, not three times.
  EXPECT_EQ(s.descriptor.host_collect_despawn_refresh_targets(s.t.world, items), std::vector<EntityId>{s.container});
  const EntityId sticker = s.t.box(0, 0, 5, 5);
  // One container in the selection is enough to block the nudge; items alone do not block it.
  const EntityId mixed[] = {sticker, s.container};
  EXPECT_TRUE(s.descriptor.host_blocks_z_nudge(s.t.world, mixed));
  EXPECT_FALSE(s.descriptor.host_blocks_z_nudge(s.t.world, items));
}

}  // namespace
}  // namespace varkel_plugin_layout
