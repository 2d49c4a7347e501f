/*
 * Ties the PDF page component to the host. Ownership, options, capability and selection updates
 * all hinge on whether an entity carries a PdfPageSource; options are read out of that component
 * and updates are patched back into it. The two register methods hand over the component factory
 * and the bounds provider that the rest relies on.
 */
#include <varkel_plugin_pdf/descriptor.hpp>

#include <memory>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_plugin_pdf/factory.hpp>
#include <varkel_plugin_pdf/record_values.hpp>

namespace varkel_plugin_pdf {

using components::PdfPageSource;

bool PdfPluginDescriptor::owns_entity(VoskWorld& world, EntityId entity) const {
  return world.get<PdfPageSource>(entity) != nullptr;
}

std::optional<Json> PdfPluginDescriptor::get_options(VoskWorld& world, EntityId entity) const {
  const auto* page = world.get<PdfPageSource>(entity);
  if (page == nullptr) return std::nullopt;
  return Json{{"pdf", record_values::page_values(*page)}};
}

Capabilities PdfPluginDescriptor::get_capabilities(VoskWorld& world, EntityId entity) const {
  if (world.get<PdfPageSource>(entity) == nullptr) return {};
  return {Capability::Pdf};
}

void PdfPluginDescriptor::register_components(varkel_core::component_registry::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<factory::PdfPageFactory>());
}

void PdfPluginDescriptor::register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const {
  // Built on the first call and then shared by every registry that is passed in.
  static const auto provider = std::make_shared<const PdfBoundsProvider>();
  bounds.register_for_component<PdfPageSource>(provider);
}

void PdfPluginDescriptor::update_selection(VoskWorld& world, Entities entities, const Json& update) const {
  const auto page_index = record_values::count(update, "pageIndex");
  const Json* url = varkel_core::tagged_json::member(update, "svgUrl");
  const bool has_url = url != nullptr && url->is_string();
  // Either field may come alone: an update with just "pageIndex" leaves the stored URL as it was.
  // With neither usable, returning here keeps entities from being marked changed for nothing.
  if (!page_index && !has_url) return;
  for (const EntityId entity : entities) {
    if (world.get<PdfPageSource>(entity) == nullptr) continue;
    // Marked changed, so that the render plugin loads the new page.
    (void)world.patch<PdfPageSource>(entity, [&](PdfPageSource& page) {
      if (page_index) page.page_index = *page_index;
      if (has_url) page.svg_url = url->get<std::string>();
    });
  }
}

bool PdfPluginDescriptor::allows_read_only_update(VoskWorld& /*world*/, Entities /*entities*/,
                                                  const Json& update) const {
  // Presence alone counts here, so a "svgUrl" that is not a string passes, though update_selection
  // then ignores it.
  return varkel_core::tagged_json::member(update, "pageIndex") != nullptr ||
         varkel_core::tagged_json::member(update, "svgUrl") != nullptr;
}

}  // namespace varkel_plugin_pdf
