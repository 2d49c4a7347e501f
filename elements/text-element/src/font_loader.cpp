#include <varkel_plugin_text_element/font_loader.hpp>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <varkel_base/log.hpp>
#include <varkel_utils/net/asset_cache.hpp>
#include <varkel_utils/net/fetch.hpp>
#include <varkel_utils/net/off_thread.hpp>

// GCC 12 pairs the coroutine frames' sized delete with the wrong allocation function once the
// loaders are inlined into the tasks that await them; Asio allocates and frees the frames.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace varkel_plugin_text_element::font_loader {

namespace {

using namespace boost::asio::experimental::awaitable_operators;
namespace fetch = varkel_utils::net::fetch;
namespace asset_cache = varkel_utils::net::asset_cache;
namespace off_thread = varkel_utils::net::off_thread;

const std::string kTarget = "varkel_plugin_text_element::font_loader";

std::unexpected<LoadError> fetch_failed(const fetch::FetchError& error) {
  const auto kind = [&] {
    switch (error.kind) {
      // A body that is no UTF-8 arrived whole: fetching it again gives the same bytes.
      case fetch::FetchError::Kind::Utf8Decode: return LoadError::Kind::Parse;
      case fetch::FetchError::Kind::Refused: return LoadError::Kind::Refused;
      case fetch::FetchError::Kind::Fetch:
      case fetch::FetchError::Kind::BodyRead:
      case fetch::FetchError::Kind::Http: return LoadError::Kind::Fetch;
    }
    return LoadError::Kind::Fetch;
  }();
  return std::unexpected(LoadError{kind, fetch::message(error)});
}

std::unexpected<LoadError> malformed(std::string message) {
  return std::unexpected(LoadError{LoadError::Kind::Parse, std::move(message)});
}

// What made a fetched face unusable, and which of its files to fetch afresh next time.
struct SdfDecodeError {
  enum class File : std::uint8_t { Description, Texture };
  File file = File::Description;
  std::string message;
};

std::expected<sdf_atlas::SdfAtlas, SdfDecodeError> decode_sdf(const std::string& description,
                                                              const fetch::Bytes& texture_bytes) {
  sdf_atlas::SdfAtlas atlas;
  atlas.meta = sdf_atlas::parse_description(description);
  // Layout divides the font size by the cap height: without a positive one the face has no scale.
  if (!(atlas.meta.cap_height > 0.0f)) {
    return std::unexpected(
        SdfDecodeError{SdfDecodeError::File::Description, "Atlas parse error: cap_height is not positive"});
  }
  auto texture = sdf_atlas::decode_texture(texture_bytes);
  if (!texture) return std::unexpected(SdfDecodeError{SdfDecodeError::File::Texture, sdf_atlas::message(texture.error())});
  atlas.texture = std::move(texture->texels);
  atlas.width = texture->width;
  atlas.height = texture->height;
  return atlas;
}

}  // namespace

boost::asio::awaitable<std::expected<sdf_atlas::SdfAtlas, LoadError>> load_sdf_atlas(std::string folder_url) {
  const auto files = sdf_atlas::files_of(folder_url);
  const auto log = varkel_base::log::logger(kTarget);
  log->info("Loading SDF atlas: {} and {}", files.description, files.texture);
  // Both files at once: each fetch resumes only when the board's thread drives its tasks,
  // once a frame, so files fetched in turn cost a frame each.
  auto [description, texture_bytes] =
      co_await (fetch::fetch_text(files.description) && fetch::fetch_bytes(files.texture));
  if (!description) co_return fetch_failed(description.error());
  if (!texture_bytes) co_return fetch_failed(texture_bytes.error());
  log->info("SdfAtlas: parsing JS ({} bytes) and PNG ({} bytes)", description->size(), texture_bytes->size());
  // Parsed and decoded on a worker: a face's texture is a PNG of a megapixel, decoded while
  // the board goes on drawing.
  auto decode = [description = std::move(*description), bytes = std::move(*texture_bytes)] {
    return decode_sdf(description, bytes);
  };
  auto decoded = co_await off_thread::run(std::move(decode));
  if (!decoded) {
    asset_cache::forget(decoded.error().file == SdfDecodeError::File::Description ? files.description : files.texture);
    co_return malformed(std::move(decoded.error().message));
  }
  log->info("SdfAtlas: parsed {} characters", decoded->meta.chars.size());
  log->info("SdfAtlas: texture {}x{}", decoded->width, decoded->height);
  co_return std::move(*decoded);
}

boost::asio::awaitable<std::expected<vector_atlas::VectorAtlas, LoadError>> load_vector_atlas(std::string folder_url) {
  varkel_base::log::logger(kTarget)->info("Loading Vector atlas from: {}", folder_url);
  const auto files = vector_atlas::files_of(folder_url);
  auto [meta_text, curves, glyphs, grid_info, grid] =
      co_await (fetch::fetch_text(files.meta) && fetch::fetch_bytes(files.curves) && fetch::fetch_bytes(files.glyphs) &&
                fetch::fetch_bytes(files.grid_info) && fetch::fetch_bytes(files.grid));
  if (!meta_text) co_return fetch_failed(meta_text.error());
  std::vector<fetch::Bytes> tables;
  for (auto* bytes : {&curves, &glyphs, &grid_info, &grid}) {
    if (!*bytes) co_return fetch_failed(bytes->error());
    tables.push_back(std::move(**bytes));
  }
  auto meta = vector_atlas::parse_meta(*meta_text);
  if (!meta) {
    asset_cache::forget(files.meta);
    co_return malformed(vector_atlas::message(meta.error()));
  }
  auto atlas = vector_atlas::read_atlas(std::move(*meta), {tables[0], tables[1], tables[2], tables[3]});
  if (!atlas) {
    for (const std::string* url : {&files.curves, &files.glyphs, &files.grid_info, &files.grid}) {
      asset_cache::forget(*url);
    }
    co_return malformed(vector_atlas::message(atlas.error()));
  }
  co_return std::move(*atlas);
}

}  // namespace varkel_plugin_text_element::font_loader
