/*
 * Checks what a registry holds for a given plugin manifest. Small helpers flatten a built registry
 * into lists of ids, tool names and system labels, and the tests compare these with expected
 * lists, order included. One entry point returns an error for a manifest it refuses, while the
 * other always gives a registry and turns to a fixed set instead. The expected lists therefore
 * come in two families, the built-in manifest's and the fixed set's, and a plugin added to either
 * needs its names added here.
 */
#include <varkel_board/bundle_registry.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include <varkel_plugin_file/plugin.hpp>
#include <varkel_plugin_frame/system.hpp>
#include <varkel_plugin_layout/system.hpp>
#include <varkel_plugin_line/label_gaps.hpp>
#include <varkel_plugin_line/system.hpp>
#include <varkel_plugin_mind_map/hover.hpp>
#include <varkel_plugin_sticker/reaction_system.hpp>
#include <varkel_plugin_table/hover.hpp>
#include <varkel_plugin_shape/stroke_system.hpp>
#include <varkel_plugin_voting/system.hpp>

namespace varkel_board::bundle_registry {
namespace {

std::vector<std::string> plugin_ids(const PluginBundleRegistry& registry) {
  std::vector<std::string> ids;
  for (const auto& plugin : registry.render_plugins) ids.emplace_back(plugin->id());
  return ids;
}

// Reads the registrar's descriptors, which are a separate list from the render plugins: in the
// fixed set "layout" and "table" have a descriptor but no render plugin of that id.
std::vector<std::string> descriptor_ids(const PluginBundleRegistry& registry) {
  std::vector<std::string> ids;
  for (const auto& descriptor : registry.registrar.plugins.descriptors()) ids.emplace_back(descriptor->id());
  return ids;
}

std::vector<std::string> tool_names(const PluginBundleRegistry& registry) {
  std::vector<std::string> names;
  for (const auto& tool : registry.tools) names.emplace_back(tool->name());
  return names;
}

// Labels each system by its dynamic type, in registration order. A type without a branch here
// becomes "other", which no expected list contains, so a newly registered system fails the
// comparison until it gets a label of its own.
std::vector<std::string> world_system_kinds(const PluginBundleRegistry& registry) {
  std::vector<std::string> kinds;
  for (const auto& system : registry.registrar.world_systems) {
    const auto* found = system.get();
    kinds.emplace_back(dynamic_cast<const varkel_plugin_shape::stroke_system::ShapeStrokeSystem*>(found) != nullptr
                           ? "shape strokes"
                       : dynamic_cast<const varkel_plugin_line::system::LineSystem*>(found) != nullptr ? "lines"
                       : dynamic_cast<const varkel_plugin_frame::system::FrameSystem*>(found) != nullptr ? "frames"
                       : dynamic_cast<const varkel_plugin_layout::system::LayoutSystem*>(found) != nullptr ? "layouts"
                       : dynamic_cast<const varkel_plugin_voting::VotingBadgeSystem*>(found) != nullptr       ? "voting badges"
                       : dynamic_cast<const varkel_plugin_file::plugin::FileSystem*>(found) != nullptr ? "file cards"
                       : dynamic_cast<const varkel_plugin_sticker::reaction::StickerReactionSystem*>(found) != nullptr
                           ? "sticker reactions"
                       : dynamic_cast<const varkel_plugin_table::hover::TableHoverSystem*>(found) != nullptr ? "table hover"
                       : dynamic_cast<const varkel_plugin_mind_map::hover::MindMapHoverSystem*>(found) != nullptr
                           ? "mind map hover"
                           : "other");
  }
  return kinds;
}

// The size is compared first, so element 0 is read only when it exists. True for an empty manifest
// and for grid with overlay alike, as neither adds a system, a late system or a tool of its own.
bool only_voting_badges(const PluginBundleRegistry& registry) {
  return registry.registrar.world_systems.size() == 1 &&
         dynamic_cast<const varkel_plugin_voting::VotingBadgeSystem*>(registry.registrar.world_systems[0].get()) != nullptr &&
         registry.registrar.late_world_systems.empty() && registry.tools.empty();
}

TEST(BundleRegistry, ManifestFormsGiveTheSameRegistry) {
  const std::vector<std::string> both{"grid", "overlay"};
  // A bare array, an object with a "plugins" array, an entry given as an object with an "id", and
  // an array with white space around it. The extra keys "note" and "extra" are ignored, not
  // refused.
  for (const char* manifest : {R"(["grid", "overlay"])", R"({"plugins": ["grid", "overlay"], "note": 1})",
                               R"([{"id": "grid", "extra": true}, "overlay"])", " [\"grid\", \"overlay\"] \n"}) {
    SCOPED_TRACE(manifest);
    auto registry = build_bundle_registry_from_json(manifest);
    ASSERT_TRUE(registry) << to_string(registry.error());
    EXPECT_EQ(plugin_ids(*registry), both);
    EXPECT_EQ(descriptor_ids(*registry), both);
    EXPECT_TRUE(only_voting_badges(*registry));
  }
  // A name given twice: one descriptor under its id, two render plugins.
  auto twice = build_bundle_registry_from_json(R"(["grid", "grid"])");
  ASSERT_TRUE(twice);
  EXPECT_EQ(plugin_ids(*twice), (std::vector<std::string>{"grid", "grid"}));
  EXPECT_EQ(descriptor_ids(*twice), std::vector<std::string>{"grid"});
}

// An empty list is a valid manifest, not a failure, so it gives no plugins at all and does not
// lead to the fixed set. The voting system is there although no manifest names it.
TEST(BundleRegistry, EmptyManifestsKeepTheVotingHook) {
  for (const char* manifest : {"[]", R"({"plugins": []})"}) {
    auto registry = build_bundle_registry_from_json(manifest);
    ASSERT_TRUE(registry) << to_string(registry.error());
    EXPECT_TRUE(registry->render_plugins.empty());
    EXPECT_TRUE(descriptor_ids(*registry).empty());
    EXPECT_TRUE(only_voting_badges(*registry));
  }
}

TEST(BundleRegistry, BuiltInManifestNamesEveryRowInTableOrder) {
  auto registry = build_bundle_registry_from_json(kBuiltInManifest);
  ASSERT_TRUE(registry) << to_string(registry.error());
  std::vector<std::string> rows;
  // The pen's and the eraser's bundles are their tools alone.
  for (const BundleRow& row : bundle_table()) {
    if (row.name != "pen" && row.name != "eraser") rows.emplace_back(row.name);
  }
  // Compared with the table itself, not with a written list, so a row added to the table but left
  // out of the built-in manifest fails here.
  EXPECT_EQ(descriptor_ids(*registry), rows);
  // Shorter than the list of descriptors: tools such as "frame", "layout", "table" and "file" have
  // no render plugin of the same name.
  EXPECT_EQ(plugin_ids(*registry),
            (std::vector<std::string>{"grid", "overlay", "highlighter", "freedraw", "shape-element", "line-element",
                                      "iframe-element", "image-element", "audio-element", "task-card", "flip-card",
                                      "mindmap-node", "video-element", "pen-element", "text-element", "text", "svg",
                                      "pdf", "animation", "sticker", "button", "link"}));
  EXPECT_EQ(tool_names(*registry),
            (std::vector<std::string>{"line", "shape", "frame", "layout", "table", "pen", "highlighter", "freedraw",
                                      "eraser", "iframe", "image", "audio", "task-card", "flip-card", "mindmap",
                                      "video", "text", "svg", "pdf", "animation", "sticker", "sticker-stack", "file"}));
  // The order matters and is not that of the fixed set: here the lines come before the shape
  // strokes, there after them. The voting badges come last in both.
  EXPECT_EQ(world_system_kinds(*registry),
            (std::vector<std::string>{"lines", "shape strokes", "frames", "layouts", "table hover", "mind map hover",
                                      "sticker reactions", "file cards", "voting badges"}));
}

TEST(BundleRegistry, InkStrokesAndFramesAreBuiltInButNotInTheFallbackSet) {
  for (const std::string_view name : {"pen", "pen-element", "highlighter", "freedraw", "eraser", "frame", "link", "pdf"}) {
    const auto row = std::ranges::find(bundle_table(), name, &BundleRow::name);
    // Stops the test for an unknown name, since the next line dereferences the row.
    ASSERT_NE(row, bundle_table().end()) << name;
    EXPECT_EQ(row->fallback_position, std::nullopt) << name;
    // Searched with its quotes, so that "pen" is not found inside "pen-element".
    EXPECT_NE(kBuiltInManifest.find(fmt::format("\"{}\"", name)), std::string_view::npos) << name;
  }
}

TEST(BundleRegistry, KindsTimeTheirWorkWithTheBoardsClock) {
  const varkel_base::clock::ManualClock clock;
  const auto registry = build_bundle_registry_from_json(R"(["text"])", &clock);
  ASSERT_TRUE(registry);
  // Compares addresses, not times: the registry hands back the very clock it was given and no
  // copy, so that clock has to outlive it. Here it is declared first and so destroyed last.
  EXPECT_EQ(&registry->clock(), &clock);
  EXPECT_EQ(&fallback_bundle_registry(&clock).clock(), &clock);
  // Asking for the fixed set without a clock, right after asking with one, must not give the
  // earlier caller's clock.
  EXPECT_NE(&fallback_bundle_registry().clock(), &clock);
}

TEST(BundleRegistry, RefusedManifests) {
  const std::string no_variant = "invalid plugins config: data did not match any variant of untagged enum PluginConfig";
  // Well-formed JSON of the wrong shape gets one fixed message, and a repeated "plugins" key
  // counts as a wrong shape too. Unknown names are listed in the manifest's order with their
  // repeats. Names are case-sensitive: in the last case "grid" is known and "Grid" is reported
  // twice.
  const std::vector<std::pair<const char*, std::string>> cases{
      {R"([{"name": "grid"}])", no_variant},
      {R"([{"id": 3}])", no_variant},
      {R"([7])", no_variant},
      {R"({"plugins": ["grid"], "plugins": ["overlay"]})", no_variant},
      {R"({"other": ["grid"]})", no_variant},
      {R"({"plugins": "grid"})", no_variant},
      {R"("grid")", no_variant},
      {R"(["Grid", "grid", "laser", "Grid"])", R"(unknown plugins in config: ["Grid", "laser", "Grid"])"},
  };
  for (const auto& [manifest, message] : cases) {
    SCOPED_TRACE(manifest);
    const auto registry = build_bundle_registry_from_json(manifest);
    ASSERT_FALSE(registry);
    EXPECT_EQ(to_string(registry.error()), message);
  }
  // The reader's own words for text that is no JSON value.
  for (const char* manifest : {R"(["grid"] x)", R"({"plugins": ["grid"]}})", "[\"grid\""}) {
    SCOPED_TRACE(manifest);
    const auto registry = build_bundle_registry_from_json(manifest);
    ASSERT_FALSE(registry);
    EXPECT_TRUE(to_string(registry.error()).starts_with("invalid plugins config: ")) << to_string(registry.error());
    // "untagged" belongs to the message for a wrong shape, so its absence shows that the text was
    // refused while being read as JSON.
    EXPECT_EQ(to_string(registry.error()).find("untagged"), std::string::npos) << to_string(registry.error());
  }
}

TEST(BundleRegistry, FailingManifestFallsBackToTheFixedSet) {
  // One unknown name discards the whole manifest: the valid "grid" is not kept alone, and the
  // result is a registry with no error to look at.
  const auto registry = build_bundle_registry(R"(["grid", "nonexistent"])");
  EXPECT_EQ(plugin_ids(registry),
            (std::vector<std::string>{"grid", "overlay", "shape-element", "iframe-element", "image-element",
                                      "audio-element", "task-card", "flip-card", "mindmap-node", "video-element",
                                      "text-element", "text"}));
  EXPECT_EQ(descriptor_ids(registry),
            (std::vector<std::string>{"grid", "overlay", "shape", "layout", "table", "shape-element", "line",
                                      "iframe-element", "image-element", "audio-element", "task-card", "flip-card",
                                      "mindmap-node", "video-element", "text-element", "text"}));
  // The shape kind brings its stroke system and its tool in the fixed set too, and so do the
  // cards of pages, audio, tasks, flips, mind maps and videos their tools; the connectors and
  // containers their systems but not their tools.
  EXPECT_EQ(tool_names(registry), (std::vector<std::string>{"shape", "table", "iframe", "audio", "task-card",
                                                             "flip-card", "mindmap", "video"}));
  // Frames, sticker reactions and file cards have systems in the built-in manifest but none here.
  EXPECT_EQ(world_system_kinds(registry),
            (std::vector<std::string>{"shape strokes", "layouts", "table hover", "lines", "mind map hover", "voting badges"}));
  // The connectors' labels keep their gaps after the plugins' world updates.
  ASSERT_EQ(registry.registrar.late_world_systems.size(), 1u);
  // Late systems are held in their own list, which world_system_kinds does not read, so this one
  // needs its own check.
  EXPECT_NE(dynamic_cast<const varkel_plugin_line::label_gaps::LineLabelGapSystem*>(
                registry.registrar.late_world_systems[0].get()),
            nullptr);
}

}  // namespace
}  // namespace varkel_board::bundle_registry
