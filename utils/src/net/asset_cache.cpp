/*
 * Turns asset URLs into full addresses and maps them to files of an on-disk cache. A URL is first
 * resolved against the asset base, then reduced to a key without its signing parameters, and the
 * key's hash names the file. The base and the folder are process-wide settings under one shared
 * lock: readers copy them out, setters replace them.
 */
#include <varkel_utils/net/asset_cache.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cctype>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include <fmt/format.h>

#include <varkel_base/file.hpp>
#include <varkel_utils/net/siphash.hpp>

namespace varkel_utils::net::asset_cache {

namespace {

std::shared_mutex settings_lock;
std::string asset_base_url;
std::optional<std::filesystem::path> cache_dir;

// The casts matter because tolower is undefined for negative char values.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

// Query parameters that a presigned URL changes on every signing.
constexpr std::array<std::string_view, 12> kVolatileParameters = {
    "X-Amz-Signature", "X-Amz-Date",  "X-Amz-Credential", "X-Amz-Expires", "X-Amz-Security-Token",
    "X-Amz-SignedHeaders", "Signature", "Expires", "GoogleAccessId", "X-Goog-Signature", "X-Goog-Date",
    "X-Goog-Credential"};

// A parameter without '=' is compared whole, since find then returns npos and substr takes
// everything.
bool volatile_parameter(std::string_view parameter) {
  const std::string_view name = parameter.substr(0, parameter.find('='));
  return std::ranges::any_of(kVolatileParameters, [&](std::string_view known) { return iequals(name, known); });
}

}  // namespace

// Trailing slashes go because resolve_asset_url puts its own between base and path.
void set_asset_base(std::string_view base) {
  while (base.ends_with('/')) base.remove_suffix(1);
  const std::unique_lock lock(settings_lock);
  asset_base_url = base;
}

void set_cache_dir(std::optional<std::filesystem::path> folder) {
  const std::unique_lock lock(settings_lock);
  cache_dir = std::move(folder);
}

std::string asset_base() {
  const std::shared_lock lock(settings_lock);
  return asset_base_url;
}

std::string resolve_asset_url(std::string_view url) {
  if (starts_with_nocase(url, "http://") || starts_with_nocase(url, "https://")) return std::string(url);
  const std::shared_lock lock(settings_lock);
  if (asset_base_url.empty()) return std::string(url);
  if (url.starts_with('/')) url.remove_prefix(1);
  return fmt::format("{}/{}", asset_base_url, url);
}

// Makes differently signed URLs of one asset share a key: "u?a=1&Expires=5&b=2#f" becomes
// "u?a=1&b=2#f". Parameter order is kept, so the same parameters in another order give another
// key.
std::string cache_key(std::string_view url) {
  const std::size_t question = url.find('?');
  if (question == std::string_view::npos) return std::string(url);
  // The fragment stays part of the key.
  const std::size_t hash = url.find('#', question);
  const std::string_view query = url.substr(question + 1, hash == std::string_view::npos ? url.npos : hash - question - 1);
  std::string key(url.substr(0, question));
  std::vector<std::string_view> kept;
  // `start` ends at size + 1, which also stops the loop for an empty query; "u?" therefore gets
  // the key "u".
  for (std::size_t start = 0; start <= query.size();) {
    const std::size_t end = std::min(query.find('&', start), query.size());
    const std::string_view parameter = query.substr(start, end - start);
    if (!parameter.empty() && !volatile_parameter(parameter)) kept.push_back(parameter);
    start = end + 1;
  }
  for (std::size_t i = 0; i < kept.size(); ++i) key += fmt::format("{}{}", i == 0 ? '?' : '&', kept[i]);
  if (hash != std::string_view::npos) key += url.substr(hash);
  return key;
}

// Expects a resolved URL, as fetch and forget pass it; a relative one would hash to a different
// file. Gives nullopt while no cache folder is set.
std::optional<std::filesystem::path> cache_path_for(std::string_view url) {
  std::optional<std::filesystem::path> folder;
  {
    const std::shared_lock lock(settings_lock);
    folder = cache_dir;
  }
  if (!folder) return std::nullopt;
  std::string key = cache_key(url);
  // The closing 0xFF is part of the hashed input, so changing it would rename every entry and
  // orphan the files already stored.
  key.push_back(static_cast<char>(0xFF));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(key.data());
  return *folder / fmt::format("{:016x}", siphash::siphash13({bytes, key.size()}));
}

void write_cache(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const std::filesystem::path folder = path.parent_path();
  if (folder.empty()) return;
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    // Cached bodies are other users' assets: the folder is readable by its owner alone.
    std::filesystem::create_directories(folder.parent_path(), error);
    // EEXIST counts as success, because another thread or process may have made the folder since
    // the check above.
    if (error || (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)) return;
  }
  // So are the files.
  (void)varkel_base::file::write_atomically(path, bytes, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

void forget(std::string_view url) {
  if (const auto path = cache_path_for(resolve_asset_url(url))) {
    std::error_code error;
    std::filesystem::remove(*path, error);
  }
}

}  // namespace varkel_utils::net::asset_cache
