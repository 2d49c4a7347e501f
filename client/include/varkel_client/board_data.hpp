#pragma once
// The board's content from the service and media to it: the board record, the latest
// snapshot with its entity tag, the event log since a sequence number (with the gap the
// service may already have collected), pages of the canonical update stream, presigned
// URLs for stored files and the multipart media upload. Beside them the walks that find
// object keys in board JSON and write fresh URLs into the fields paired with them.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <varkel_base/file.hpp>
#include <varkel_core/board_asset_urls.hpp>
#include <varkel_client/board_client.hpp>
#include <varkel_core/yrs_map/wire.hpp>

namespace varkel_client::board_data {

// A page of the event log holds at most this many events; a full page asks for the next.
inline constexpr std::size_t kEventsPageLimit = 2000;
// Presign requests in flight at once while a board's URLs are refreshed.
inline constexpr std::size_t kPresignsInFlight = 8;

struct Snapshot {
  std::optional<std::string> etag;
  Json state;
  std::int64_t seq = 0;
};
struct NotModified {};
using SnapshotFetch = std::variant<Snapshot, NotModified>;

struct Events {
  std::vector<Json> events;
  std::int64_t highest = 0;
  bool gap = false;
};

struct UpdatesPage {
  std::vector<varkel_core::yrs_map::wire::UpdateEnvelope> updates;
  std::int64_t next_seq = 0;
  bool has_more = false;
};

using UrlMap = varkel_core::board_asset_urls::UrlMap;
using UploadProgress = std::function<void(std::uint64_t sent, std::uint64_t total)>;

struct Upload {
  std::string segment;       // "images", "audio", "video", "files", "pdf"
  std::string part_name;     // "image", "audio", ...
  std::string file_name;
  std::string content_type;
  std::shared_ptr<const request::Bytes> bytes;
  // When set, the bytes sent instead, read from the file as they go out.
  std::shared_ptr<const varkel_base::file::ReadableFile> file{};
};

[[nodiscard]] boost::asio::awaitable<Outcome<Json>> fetch_board(BoardClient& client, std::string board_id);

// 304: NotModified; 404: an empty snapshot at seq 0.
[[nodiscard]] boost::asio::awaitable<Outcome<SnapshotFetch>> fetch_snapshot_conditional(
    BoardClient& client, std::string board_id, std::optional<std::string> etag);

// Every event after `since`, page by page. A full page that does not raise the highest
// sequence number would ask for itself again: it is an error.
[[nodiscard]] boost::asio::awaitable<Outcome<Events>> fetch_all_events_with_gap(BoardClient& client,
                                                                                std::string board_id,
                                                                                std::int64_t since);

// 410: the error kRebootstrapRequired.
[[nodiscard]] boost::asio::awaitable<Outcome<UpdatesPage>> fetch_canonical_updates_page(
    BoardClient& client, std::string board_id, std::int64_t since_seq, std::int64_t base_generation);

[[nodiscard]] boost::asio::awaitable<Outcome<std::string>> presign(BoardClient& client, std::string board_id,
                                                                   std::string key);

// Presigns every object key of the tree once, at most kPresignsInFlight at a time, and writes
// the URLs into the paired fields. Never fails: a key that cannot be presigned is logged and
// keeps its old URL field.
[[nodiscard]] boost::asio::awaitable<void> refresh_media_urls(BoardClient& client, std::string board_id, Json& tree);

// The service's JSON answer, or "upload request: ...", "HTTP <status>: <message>", "upload json: ...".
[[nodiscard]] boost::asio::awaitable<Outcome<Json>> upload_media(BoardClient& client, std::string board_id,
                                                                 Upload upload, UploadProgress progress);

// Every non-empty string whose member name, without "_" and lower-cased, holds "objectkey".
void collect_object_keys(const Json& tree, std::set<std::string>& keys);
void rewrite_media_urls(Json& tree, const UrlMap& urls);

}  // namespace varkel_client::board_data
