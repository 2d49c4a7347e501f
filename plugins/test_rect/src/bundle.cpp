#include <varkel_plugin_test_rect/bundle.hpp>

#include <memory>

#include <varkel_renderer/testing_plugins/test_rect_descriptor.hpp>
#include <varkel_renderer/testing_plugins/test_rect_plugin.hpp>

namespace varkel_plugin_test_rect::bundle {

namespace testing_plugins = varkel_renderer::testing_plugins;

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  // Without a GPU of its own the plugin records and prepares but draws nothing.
  registry.register_bundle(std::make_unique<testing_plugins::TestRectDescriptor>(),
                           std::make_unique<testing_plugins::TestRectPlugin>(nullptr, kName));
}

}  // namespace varkel_plugin_test_rect::bundle
