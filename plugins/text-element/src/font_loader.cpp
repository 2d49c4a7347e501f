/*
 * Loads a font face's atlas from a folder URL, either as a signed-distance texture with its
 * description or as vector tables with their metadata. Each loader is a coroutine that fetches its
 * files one after another, stops at the first failed fetch, and only then parses what arrived.
 * Failures come back as a LoadError whose kind tells a failed fetch from bad content. When parsing
 * rejects a file, its cached copy is forgotten, so that a later load fetches it again instead of
 * failing on the same bytes.
 */
#include <varkel_plugin_text_element/font_loader.hpp>

#include <varkel_base/log.hpp>
#include <varkel_utils/net/asset_cache.hpp>
#include <varkel_utils/net/fetch.hpp>

// GCC 12 pairs the coroutine frames' sized delete with the wrong allocation function once the
// loaders are inlined into the tasks that await them; Asio allocates and frees the frames.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace varkel_plugin_text_element::font_loader {

namespace {

namespace fetch = varkel_utils::net::fetch;
namespace asset_cache = varkel_utils::net::asset_cache;

const std::string kTarget = "varkel_plugin_text_element::font_loader";

// The result converts to the expected type of either loader, so both can co_return it directly.
std::unexpected<LoadError> fetch_failed(const fetch::FetchError& error) {
  // A body that is no UTF-8 arrived whole: fetching it again gives the same bytes.
  const auto kind = error.kind == fetch::FetchError::Kind::Utf8Decode ? LoadError::Kind::Parse : LoadError::Kind::Fetch;
  return std::unexpected(LoadError{kind, fetch::message(error)});
}

std::unexpected<LoadError> malformed(std::string message) {
  return std::unexpected(LoadError{LoadError::Kind::Parse, std::move(message)});
}

}  // namespace

// The URL is taken by value because the coroutine's frame must own it: a reference could dangle
// once the coroutine suspends.
boost::asio::awaitable<std::expected<sdf_atlas::SdfAtlas, LoadError>> load_sdf_atlas(std::string folder_url) {
  const auto files = sdf_atlas::files_of(folder_url);
  const auto log = varkel_base::log::logger(kTarget);
  log->info("Loading SDF atlas: {} and {}", files.description, files.texture);
  auto description = co_await fetch::fetch_text(files.description);
  if (!description) co_return fetch_failed(description.error());
  auto texture_bytes = co_await fetch::fetch_bytes(files.texture);
  if (!texture_bytes) co_return fetch_failed(texture_bytes.error());
  log->info("SdfAtlas: parsing JS ({} bytes) and PNG ({} bytes)", description->size(), texture_bytes->size());
  sdf_atlas::SdfAtlas atlas;
  // This parser reports no error of its own, so the cap height check below is what rejects a
  // broken description. Written as a negated comparison, it also catches NaN.
  atlas.meta = sdf_atlas::parse_description(*description);
  log->info("SdfAtlas: parsed {} characters", atlas.meta.chars.size());
  // Layout divides the font size by the cap height: without a positive one the face has no scale.
  if (!(atlas.meta.cap_height > 0.0f)) {
    asset_cache::forget(files.description);
    co_return malformed("Atlas parse error: cap_height is not positive");
  }
  auto texture = sdf_atlas::decode_texture(*texture_bytes);
  if (!texture) {
    // Only the texture is dropped; the description has passed its check and stays cached.
    asset_cache::forget(files.texture);
    co_return malformed(sdf_atlas::message(texture.error()));
  }
  log->info("SdfAtlas: texture {}x{}", texture->width, texture->height);
  atlas.texture = std::move(texture->texels);
  atlas.width = texture->width;
  atlas.height = texture->height;
  co_return atlas;
}

boost::asio::awaitable<std::expected<vector_atlas::VectorAtlas, LoadError>> load_vector_atlas(std::string folder_url) {
  varkel_base::log::logger(kTarget)->info("Loading Vector atlas from: {}", folder_url);
  const auto files = vector_atlas::files_of(folder_url);
  auto meta_text = co_await fetch::fetch_text(files.meta);
  if (!meta_text) co_return fetch_failed(meta_text.error());
  std::vector<fetch::Bytes> tables;
  // The order matters: read_atlas below takes the tables by their index here, from curves at 0 to
  // grid at 3.
  for (const std::string* url : {&files.curves, &files.glyphs, &files.grid_info, &files.grid}) {
    auto bytes = co_await fetch::fetch_bytes(*url);
    if (!bytes) co_return fetch_failed(bytes.error());
    tables.push_back(std::move(*bytes));
  }
  auto meta = vector_atlas::parse_meta(*meta_text);
  if (!meta) {
    asset_cache::forget(files.meta);
    co_return malformed(vector_atlas::message(meta.error()));
  }
  auto atlas = vector_atlas::read_atlas(std::move(*meta), {tables[0], tables[1], tables[2], tables[3]});
  if (!atlas) {
    // The error is not traced to one table, so all four are forgotten, while the metadata, which
    // parsed, is kept.
    for (const std::string* url : {&files.curves, &files.glyphs, &files.grid_info, &files.grid}) {
      asset_cache::forget(*url);
    }
    co_return malformed(vector_atlas::message(atlas.error()));
  }
  co_return std::move(*atlas);
}

}  // namespace varkel_plugin_text_element::font_loader
