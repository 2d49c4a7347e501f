#pragma once
// The board's asset URLs by object key, given when the board loads, and how a board's records
// pair their object keys with URLs: one reading for every way a board is opened.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <varkel_base/json.hpp>

namespace varkel_core::board_asset_urls {

// Object key to URL.
using UrlMap = std::map<std::string, std::string, std::less<>>;

struct BoardAssetUrls {
  UrlMap urls;

  // None for an empty key, an unknown key or an empty URL.
  [[nodiscard]] std::optional<std::string_view> url(std::string_view object_key) const {
    if (object_key.empty()) return std::nullopt;
    const auto it = urls.find(object_key);
    if (it == urls.end() || it->second.empty()) return std::nullopt;
    return it->second;
  }
};

// The URL member paired with an object-key member: "object_key" -> "url", "poster_object_key"
// -> "poster_url", "objectKey" -> "url", "posterObjectKey" -> "posterUrl"; none otherwise.
[[nodiscard]] std::optional<std::string> paired_asset_url_field(std::string_view name);

// Adds to `urls` every non-empty key of the tree whose paired member, in the same object,
// holds a non-empty URL; a key met again takes its later URL.
void collect_asset_urls(const varkel_base::json::Json& tree, UrlMap& urls);

// The key-to-URL map the tree's paired fields hold.
[[nodiscard]] UrlMap collect_board_asset_urls(const varkel_base::json::Json& tree);

}  // namespace varkel_core::board_asset_urls
