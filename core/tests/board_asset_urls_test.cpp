// How records pair object keys with URLs, as every way of opening a board reads them.
#include <gtest/gtest.h>

#include <varkel_core/board_asset_urls.hpp>

namespace varkel_core::board_asset_urls {
namespace {

using varkel_base::json::Json;

TEST(BoardAssetUrls, KeysPairWithTheirUrlMembers) {
  for (const auto& [name, paired] : std::vector<std::pair<std::string, std::optional<std::string>>>{
           {"object_key", "url"}, {"poster_object_key", "poster_url"}, {"objectKey", "url"},
           {"posterObjectKey", "posterUrl"}, {"ObjectKey", std::nullopt}, {"key", std::nullopt}}) {
    EXPECT_EQ(paired_asset_url_field(name), paired) << name;
  }
  EXPECT_TRUE(collect_board_asset_urls(Json::parse(R"({"objectKey": "k", "url": ""})")).empty());
  EXPECT_EQ(collect_board_asset_urls(Json::parse(R"({"object_key": "k", "url": "u"})")), (UrlMap{{"k", "u"}}));
  // Nested records, both spellings, and a key without a URL beside it adds nothing.
  UrlMap urls;
  collect_asset_urls(Json::parse(R"([{"image": {"objectKey": "a", "url": "/a.png"}},
                                     {"poster_object_key": "b", "poster_url": "/b.png", "object_key": "c"}])"),
                     urls);
  collect_asset_urls(Json::parse(R"({"objectKey": "a", "url": "/later.png"})"), urls);
  EXPECT_EQ(urls, (UrlMap{{"a", "/later.png"}, {"b", "/b.png"}}));
}

}  // namespace
}  // namespace varkel_core::board_asset_urls
