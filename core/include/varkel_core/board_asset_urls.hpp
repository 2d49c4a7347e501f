#pragma once
// The board's asset URLs by object key, given when the board loads.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace varkel_core::board_asset_urls {

struct BoardAssetUrls {
  std::map<std::string, std::string, std::less<>> urls;

  // None for an empty key, an unknown key or an empty URL.
  [[nodiscard]] std::optional<std::string_view> url(std::string_view object_key) const {
    if (object_key.empty()) return std::nullopt;
    const auto it = urls.find(object_key);
    if (it == urls.end() || it->second.empty()) return std::nullopt;
    return it->second;
  }
};

}  // namespace varkel_core::board_asset_urls
