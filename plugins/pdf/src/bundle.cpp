/*
 * Hooks PDF support into the editor's registry: the descriptor with its plugin object, the page
 * tool, and the upload kind with the function that makes its first-page record.
 */
#include <varkel_plugin_pdf/bundle.hpp>

#include <memory>

#include <varkel_core/upload_handling.hpp>
#include <varkel_plugin_pdf/descriptor.hpp>
#include <varkel_plugin_pdf/render_plugin.hpp>
#include <varkel_plugin_pdf/tool.hpp>
#include <varkel_plugin_pdf/upload.hpp>

namespace varkel_plugin_pdf::bundle {

// The bundle set is ignored, so the same registrations are made whichever set is asked for.
void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  registry.register_bundle(std::make_unique<PdfPluginDescriptor>(),
                           std::make_unique<plugin::PdfPlugin>(registry.clock()));
  registry.register_tool(std::make_unique<tool::PdfTool>());
  // The same kName is passed to upload_as and place_with, so change it in both together.
  registry.registrar.plugins.uploads().upload_as(
      kName, {"Выберите PDF", "PDF", {"pdf"}, "pdf", "pdf", {}, "application/pdf", "PDF слишком большой — превышен лимит размера"});
  // A stored PDF is placed as its first page, by the page tool.
  registry.registrar.plugins.uploads().place_with(kName, upload::first_page_record);
}

}  // namespace varkel_plugin_pdf::bundle
