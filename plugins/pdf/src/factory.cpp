#include <varkel_plugin_pdf/factory.hpp>

#include <cmath>

#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_image_element/record_fields.hpp>

namespace varkel_plugin_pdf::factory {

namespace {

using components::PdfPageSource;
using varkel_base::json::from_f32;
using varkel_core::component_registry::ComponentError;
using varkel_core::components::Transform;
namespace record_fields = varkel_plugin_image_element::record_fields;

// The first of the keys that holds a string.
const Json* string_of(const Json& record, std::string_view key, std::string_view other = {}) {
  if (const Json* value = record_fields::typed(record, key, &Json::is_string)) return value;
  return other.empty() ? nullptr : record_fields::typed(record, other, &Json::is_string);
}

std::string text_of(const Json& record, std::string_view key, std::string_view other = {}) {
  const Json* value = string_of(record, key, other);
  return value != nullptr ? value->get<std::string>() : std::string();
}

// A non-negative JSON integer's low 32 bits.
std::uint32_t count_of(const Json& record, std::string_view key, std::uint32_t fallback) {
  const Json* value = record_fields::typed(record, key, &Json::is_number_integer);
  if (value == nullptr) return fallback;
  if (value->is_number_unsigned()) return static_cast<std::uint32_t>(value->get<std::uint64_t>());
  const auto whole = value->get<std::int64_t>();
  return whole < 0 ? fallback : static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole));
}

// A side at least 1; a value that is no finite 32-bit float (1e39) counts as absent.
float side_of(const Json& record, std::string_view key, float fallback) {
  const Json* value = record_fields::typed(record, key, &Json::is_number);
  float side = value != nullptr ? record_fields::as_f32(*value) : fallback;
  if (!std::isfinite(side)) side = fallback;
  return std::max(side, 1.0F);
}

}  // namespace

ComponentResult PdfPageFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  const Json* url = string_of(record, "svgUrl", "svg_url");
  if (url == nullptr) return std::unexpected(ComponentError::parse_error("Missing svgUrl"));
  PdfPageSource source;
  source.svg_url = url->get<std::string>();
  source.doc_id = text_of(record, "docId", "doc_id");
  source.url_template = text_of(record, "urlTemplate");
  source.page_index = count_of(record, "pageIndex", 0);
  source.page_count = count_of(record, "pageCount", 1);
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
  if (source == nullptr || transform == nullptr) return std::nullopt;
  Json out{{"type", components::kPdfPageType},
           {"docId", source->doc_id},
           {"pageIndex", source->page_index},
           {"pageCount", source->page_count},
           {"svgUrl", source->svg_url},
           {"urlTemplate", source->url_template},
           {"sourceObjectKey", source->source_object_key},
           {"sourceName", source->source_name},
           {"width", from_f32(source->width)},
           {"height", from_f32(source->height)}};
  record_fields::write_placement(world, entity, *transform, out);
  return out;
}

}  // namespace varkel_plugin_pdf::factory
