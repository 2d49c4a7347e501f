/*
 * Stores board snapshots as JSON files and works out where they and the pending edits lie on disk.
 * Both paths are split by service and board, and the pending one by user too. save_snapshot_cache
 * writes the etag, seq and state that read_snapshot_cache later returns. sha256_prefix and
 * fit_to_max are independent helpers, one for a short hash and one for scaling a picture size
 * down.
 */
#include <varkel_session/snapshot_cache.hpp>

#include <cmath>
#include <limits>
#include <system_error>

#include <fmt/format.h>
#include <openssl/evp.h>

#include <varkel_base/file.hpp>
#include <varkel_client/auth.hpp>
#include <varkel_client/board_client.hpp>

namespace varkel_session::snapshot_cache {

// Gives 16 hex digits, two for each of the first 8 bytes of the digest.
std::string sha256_prefix(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  // Starts at 0 so that the loop reads no byte of digest unless the hash has reported its length.
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < 8 && i < size; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

namespace {

// One file name whatever the id holds: "/" and "." runs cannot climb out.
std::string file_name(std::string_view board_id) { return varkel_client::urlencode(board_id) + ".json"; }

}  // namespace

std::optional<std::filesystem::path> snapshot_cache_path(const std::optional<varkel_client::platform::Paths>& paths,
                                                         std::string_view api_base, std::string_view board_id) {
  // Without a folder there is no path, and save_snapshot_cache then writes nothing.
  if (!paths || paths->snapshots_dir.empty()) return std::nullopt;
  return paths->snapshots_dir / service_folder(api_base) / file_name(board_id);
}

std::optional<std::filesystem::path> pending_path(const std::optional<varkel_client::platform::Paths>& paths,
                                                  std::string_view api_base, std::string_view user_id,
                                                  std::string_view board_id) {
  // The user id becomes a folder of its own, so an id that usable_user_id turns down gets no path.
  if (!paths || paths->pending_dir.empty() || !varkel_client::auth::usable_user_id(user_id)) return std::nullopt;
  return paths->pending_dir / service_folder(api_base) / varkel_client::urlencode(user_id) / file_name(board_id);
}

std::optional<SnapshotCache> read_snapshot_cache(const std::filesystem::path& path) {
  const auto bytes = varkel_base::file::read_all(path);
  if (!bytes) return std::nullopt;
  // The last argument turns exceptions off: broken text comes back as a discarded value.
  const Json file = Json::parse(bytes->begin(), bytes->end(), nullptr, false);
  if (file.is_discarded()) return std::nullopt;
  // These defaults stay for each member that is missing or, for etag and seq, mistyped. Readable
  // JSON therefore always gives a cache, while an unreadable file gives none.
  SnapshotCache cache{std::nullopt, Json{{"entities", Json::array()}}, 0};
  if (!file.is_object()) return cache;
  if (const auto tag = file.find("etag"); tag != file.end() && tag->is_string()) cache.etag = tag->get<std::string>();
  if (const auto state = file.find("state"); state != file.end()) cache.state = *state;
  if (const auto seq = file.find("seq"); seq != file.end() && seq->is_number_integer()) {
    // A number above the signed 64-bit range would turn negative when read: 9223372036854775808
    // counts as 0 instead.
    cache.seq = seq->is_number_unsigned() && seq->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())
                    ? 0
                    : seq->get<std::int64_t>();
  }
  return cache;
}

void save_snapshot_cache(const std::optional<std::filesystem::path>& path, const std::optional<std::string>& etag,
                         std::int64_t seq, const Json& state) {
  // Without an etag nothing is written, and a file saved earlier stays as it was.
  if (!etag || !path) return;
  (void)varkel_client::platform::make_private_dir(path->parent_path());
  Json file = Json::object();
  file["etag"] = *etag;
  file["seq"] = seq;
  file["state"] = state;
  // Members in the file's order: etag, seq, state (the object's keys sort that way).
  const std::string text = file.dump();
  // Only a view of text is handed to the write, so text must outlive that call.
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  (void)varkel_base::file::write_atomically(*path, {data, text.size()},
                                            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Shrinks the larger side to bound and the other in proportion: 4000 × 3000 with bound 1000 has
// scale 0.25 and gives 1000 × 750.
std::pair<std::uint32_t, std::uint32_t> fit_to_max(std::uint32_t width, std::uint32_t height, std::uint32_t bound) {
  const std::uint32_t larger = std::max(width, height);
  // Sizes that fit are returned unchanged, never enlarged; this also keeps a larger side of 0 out
  // of the division.
  if (larger <= bound) return {width, height};
  const float scale = static_cast<float>(bound) / static_cast<float>(larger);
  const auto side = [scale](std::uint32_t value) {
    const float scaled = std::round(static_cast<float>(value) * scale);
    std::uint32_t out = 0;
    // As a float this limit rounds up to 4294967296, the first value a 32-bit cast cannot hold, so
    // it is caught before the cast.
    if (scaled >= 4294967295.0f) {
      out = std::numeric_limits<std::uint32_t>::max();
    } else if (scaled > 0.0f) {
      out = static_cast<std::uint32_t>(scaled);
    }
    // A thin picture keeps at least one pixel: 10000 × 1 with bound 100 rounds to 0 in height and
    // becomes 100 × 1.
    return std::max<std::uint32_t>(out, 1);
  };
  return {side(width), side(height)};
}

}  // namespace varkel_session::snapshot_cache
