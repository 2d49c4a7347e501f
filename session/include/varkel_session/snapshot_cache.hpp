#pragma once
// The board files kept on disk between runs: a board's last snapshot with its entity tag,
// so that an unchanged snapshot is confirmed instead of downloaded, and where a board's
// unacknowledged edits are kept. Both live in a folder per service (its API base hashed), the
// pending edits also per user, and a board id is percent-encoded into one file name, so that
// one service's or user's files are never read for another and no id leaves its folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <varkel_base/json.hpp>
#include <varkel_client/platform.hpp>

namespace varkel_session::snapshot_cache {

using varkel_base::json::Json;

// What a cache file holds; missing members read as no tag, {"entities": []} and 0.
struct SnapshotCache {
  std::optional<std::string> etag;
  Json state;
  std::int64_t seq = 0;
};

// The first 16 hexadecimal digits of the text's SHA-256.
[[nodiscard]] std::string sha256_prefix(std::string_view text);
// The name of an API base's folders: its SHA-256 prefix.
[[nodiscard]] inline std::string service_folder(std::string_view api_base) {
  return sha256_prefix(varkel_client::platform::normal_api_base(api_base));
}

// "{snapshots}/{service}/{id}.json"; none without client folders.
[[nodiscard]] std::optional<std::filesystem::path> snapshot_cache_path(const std::optional<varkel_client::platform::Paths>& paths,
                                                                       std::string_view api_base,
                                                                       std::string_view board_id);

// "{pending}/{service}/{user}/{id}.json"; none without client folders, and none for a user
// id that cannot name a folder (the user unknown, "..", or one holding "/"): edits are never
// kept under no one's name or in a folder another user's edits share.
[[nodiscard]] std::optional<std::filesystem::path> pending_path(const std::optional<varkel_client::platform::Paths>& paths,
                                                                std::string_view api_base, std::string_view user_id,
                                                                std::string_view board_id);

// None when the file is missing, unreadable or not JSON.
[[nodiscard]] std::optional<SnapshotCache> read_snapshot_cache(const std::filesystem::path& path);

// {"etag", "seq", "state"} written compactly and atomically; nothing without an entity tag or
// a path. Failures are ignored: the next fetch then takes the longer way.
void save_snapshot_cache(const std::optional<std::filesystem::path>& path, const std::optional<std::string>& etag,
                         std::int64_t seq, const Json& state);

// The size whose longer side is at most `bound`, the aspect kept; each side at least 1 unless
// it was 0.
[[nodiscard]] std::pair<std::uint32_t, std::uint32_t> fit_to_max(std::uint32_t width, std::uint32_t height,
                                                                 std::uint32_t bound);

}  // namespace varkel_session::snapshot_cache
