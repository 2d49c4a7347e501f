/*
 * Turns a JSON record into a PDF page source on an entity and back into a record. Adding reads the
 * page's fields, several of them under a camelCase or a snake_case key, then hands the source and
 * its size to the shared record code for storing. Writing back starts from the page's own values
 * and adds the placement taken from the transform. The page URL is the one field insisted on here;
 * the others fall back to defaults.
 */
#include <varkel_plugin_pdf/factory.hpp>

#include <cmath>

#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_image_element/record_fields.hpp>
#include <varkel_plugin_pdf/record_values.hpp>

namespace varkel_plugin_pdf::factory {

namespace {

using components::PdfPageSource;
using varkel_core::component_registry::ComponentError;
using varkel_core::components::Transform;
namespace record_fields = varkel_plugin_image_element::record_fields;

// The first of the keys that holds a string.
const Json* string_of(const Json& record, std::string_view key, std::string_view other = {}) {
  // The first key wins when both hold strings. A value of another type under it does not stop the
  // search, so the second key is still tried.
  if (const Json* value = record_fields::typed(record, key, &Json::is_string)) return value;
  return other.empty() ? nullptr : record_fields::typed(record, other, &Json::is_string);
}

std::string text_of(const Json& record, std::string_view key, std::string_view other = {}) {
  const Json* value = string_of(record, key, other);
  return value != nullptr ? value->get<std::string>() : std::string();
}

// A side at least 1; a value that is no finite 32-bit float (1e39) counts as absent.
float side_of(const Json& record, std::string_view key, float fallback) {
  const Json* value = record_fields::typed(record, key, &Json::is_number);
  float side = value != nullptr ? record_fields::as_f32(*value) : fallback;
  // The floor comes after the fallback, so a side of -20 or 0.25 becomes 1 and not the default.
  if (!std::isfinite(side)) side = fallback;
  return std::max(side, 1.0F);
}

}  // namespace

ComponentResult PdfPageFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  const Json* url = string_of(record, "svgUrl", "svg_url");
  // Only an absent URL or one that is no string is refused. A blank one is stored, and the page
  // loading then fetches nothing for it.
  if (url == nullptr) return std::unexpected(ComponentError::parse_error("Missing svgUrl"));
  PdfPageSource source;
  source.svg_url = url->get<std::string>();
  source.doc_id = text_of(record, "docId", "doc_id");
  source.url_template = text_of(record, "urlTemplate");
  // Without usable counts the record reads as page 0 of 1.
  source.page_index = record_values::count(record, "pageIndex").value_or(0);
  source.page_count = record_values::count(record, "pageCount").value_or(1);
  source.width = side_of(record, "width", components::kDefaultPageWidth);
  source.height = side_of(record, "height", components::kDefaultPageHeight);
  source.source_object_key = text_of(record, "sourceObjectKey", "source_object_key");
  source.source_name = text_of(record, "sourceName", "source_name");
  const float w = source.width;
  const float h = source.height;
  return record_fields::store_element(world, entity, record, std::move(source), w, h, "pdf page source",
                                      components::kPdfEntityKind);
}

ComponentResult PdfPageFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  record_fields::remove_placed<PdfPageSource>(world, entity);
  return {};
}

std::optional<Json> PdfPageFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* source = world.get<PdfPageSource>(entity);
  const auto* transform = world.get<Transform>(entity);
  // An entity that lacks either component gives no record at all, not a partial one.
  if (source == nullptr || transform == nullptr) return std::nullopt;
  Json out = record_values::page_values(*source);
  out["type"] = components::kPdfPageType;
  record_fields::write_placement(world, entity, *transform, out);
  return out;
}

}  // namespace varkel_plugin_pdf::factory
