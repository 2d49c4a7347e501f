#include <varkel_plugin_shape/bundle.hpp>

#include <memory>


namespace varkel_plugin_shape::bundle {

void register_into(varkel_renderer::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_renderer::plugin_bundle::BundleSet /*set*/) {
  registry.registrar.register_plugin(std::make_unique<ShapePluginDescriptor>());
}

}  // namespace varkel_plugin_shape::bundle
