/*
 * Walks a JSON tree and maps each object key string to the URL string stored beside it in the same
 * object, with the sibling field's name derived from the key field's name.
 */
#include <varkel_core/board_asset_urls.hpp>

namespace varkel_core::board_asset_urls {

using varkel_base::json::Json;

// "image_object_key" gives "image_url" and "logoObjectKey" gives "logoUrl"; a bare "ObjectKey"
// gives none.
std::optional<std::string> paired_asset_url_field(std::string_view name) {
  if (name.ends_with("object_key")) return std::string(name.substr(0, name.size() - 10)) + "url";
  if (name == "objectKey") return "url";
  if (name.size() > 9 && name.ends_with("ObjectKey")) return std::string(name.substr(0, name.size() - 9)) + "Url";
  return std::nullopt;
}

void collect_asset_urls(const Json& tree, UrlMap& urls) {
  if (tree.is_array()) {
    for (const Json& item : tree) collect_asset_urls(item, urls);
    return;
  }
  if (!tree.is_object()) return;
  for (const auto& [name, value] : tree.items()) {
    if (!value.is_string() || value.get_ref<const std::string&>().empty()) continue;
    const auto paired = paired_asset_url_field(name);
    if (!paired) continue;
    if (const auto url = tree.find(*paired);
        url != tree.end() && url->is_string() && !url->get_ref<const std::string&>().empty()) {
      // A key met again later in the walk takes the later URL.
      urls.insert_or_assign(value.get<std::string>(), url->get<std::string>());
    }
  }
  // Children come after the object's own fields, so a nested pair overrides an outer one.
  for (const auto& [name, value] : tree.items()) collect_asset_urls(value, urls);
}

UrlMap collect_board_asset_urls(const Json& tree) {
  UrlMap urls;
  collect_asset_urls(tree, urls);
  return urls;
}

}  // namespace varkel_core::board_asset_urls
