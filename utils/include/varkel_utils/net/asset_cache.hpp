#pragma once
// Where assets come from and where they are kept: the asset base URL that relative asset
// paths are resolved against, and the disk cache of fetched bodies, one file per URL.
// Both settings are written once at start-up and read by every fetch.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varkel_utils::net::asset_cache {

// Trailing "/" characters are removed; empty means none.
void set_asset_base(std::string_view base);
void set_cache_dir(std::optional<std::filesystem::path> folder);

// The asset base URL as stored; empty when there is none.
[[nodiscard]] std::string asset_base();

// An absolute http(s) URL (scheme in any letter case) unchanged; otherwise the path under
// the asset base, one leading "/" dropped; unchanged when there is no base.
[[nodiscard]] std::string resolve_asset_url(std::string_view url);

// The URL as the cache names it: the query keeps its parameters, in their order, except
// those that presigning changes on every fetch (signatures, dates, credentials, expiry,
// tokens), so a re-signed URL finds its file and URLs that differ by query do not share one.
[[nodiscard]] std::string cache_key(std::string_view url);

// The cache file of a URL: 16 lower-case hexadecimal digits of SipHash-1-3 of the cache
// key's bytes followed by 0xFF; none without a cache folder.
[[nodiscard]] std::optional<std::filesystem::path> cache_path_for(std::string_view url);

// Stores the bytes under the path through a uniquely named temporary file and a rename:
// the folder is made private (0700), the file 0600. Failures are ignored.
void write_cache(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Drops the cached copy of an asset (resolved as fetch_bytes resolves it), so that bytes
// that arrived whole but turned out malformed are fetched afresh next time. Failures are
// ignored.
void forget(std::string_view url);

}  // namespace varkel_utils::net::asset_cache
