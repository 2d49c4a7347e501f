#include <varkel_plugin_highlighter/bundle.hpp>

#include <memory>

namespace varkel_plugin_highlighter::bundle {

void register_into(varkel_renderer::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_renderer::plugin_bundle::BundleSet /*set*/) {
  registry.registrar.register_plugin(std::make_unique<HighlighterElementPluginDescriptor>());
}

}  // namespace varkel_plugin_highlighter::bundle
