// The pen's entry: its tool alone reaches a board, in either set.
#include <varkel_plugin_pen/bundle.hpp>

#include <gtest/gtest.h>

namespace varkel_plugin_pen::bundle {
namespace {

using varkel_editor::plugin_bundle::BundleSet;
using varkel_editor::plugin_bundle::PluginBundleRegistry;

TEST(PenToolBundle, TheToolAloneReachesTheBoard) {
  for (const BundleSet set : {BundleSet::Manifest, BundleSet::Fallback}) {
    SCOPED_TRACE(static_cast<int>(set));
    // A fresh registry for each set, so the tool count below is not carried over from the pass
    // before.
    PluginBundleRegistry registry;
    register_into(registry, set);
    EXPECT_TRUE(registry.render_plugins.empty());
    EXPECT_TRUE(registry.registrar.plugins.descriptors().empty());
    // Stops this test when no tool was registered, since the lines below index the first element,
    // which would be undefined on an empty list.
    ASSERT_EQ(registry.tools.size(), 1u);
    EXPECT_EQ(registry.tools[0]->name(), "pen");
    EXPECT_EQ(registry.tools[0]->icon(), "");
    EXPECT_EQ(registry.tools[0]->shortcut(), "KeyP");
  }
}

}  // namespace
}  // namespace varkel_plugin_pen::bundle
