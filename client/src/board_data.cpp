/*
 * Talks to the board service through BoardClient: it reads a board, its snapshot, events and
 * update pages, and uploads media. The results travel as Outcome values, so a request, status or
 * decode failure reaches the caller as a ClientError. Where a status has a meaning of its own,
 * such as 304, 404 or 410, the code looks at it before the general success test. Media URLs are
 * renewed in three steps on one JSON tree: object keys are collected, presigned by a few
 * concurrent workers, then written back as URLs once the workers have ended.
 */
#include <varkel_client/board_data.hpp>

#include <algorithm>
#include <atomic>
#include <mutex>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <utf8proc.h>

#include <varkel_base/log.hpp>
#include <varkel_core/board_asset_urls.hpp>

namespace varkel_client::board_data {

namespace {

namespace asio = boost::asio;

// One shared constant, built on first use, of the form {"entities": []}. It stands in for the
// state when the service has no snapshot or its reply carries no "state".
const Json& empty_state() {
  static const Json state = {{"entities", Json::array()}};
  return state;
}

// The name without "_" and lower-cased over full Unicode; a name that is not UTF-8 is
// lower-cased in ASCII only.
std::string folded(std::string_view name) {
  std::string out;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(name.data());
  utf8proc_ssize_t at = 0;
  const auto size = static_cast<utf8proc_ssize_t>(name.size());
  while (at < size) {
    utf8proc_int32_t code = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(bytes + at, size - at, &code);
    // A byte that cannot be decoded is handled alone and stepped over by one, so the loop still
    // ends and valid characters after it are folded as usual.
    if (n <= 0) {
      const char c = name[static_cast<std::size_t>(at)];
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      ++at;
      continue;
    }
    at += n;
    // Dropping "_" makes both spellings equal: "object_key" and "objectKey" each fold to
    // "objectkey".
    if (code == '_') continue;
    utf8proc_uint8_t encoded[4];
    const utf8proc_ssize_t written = utf8proc_encode_char(utf8proc_tolower(code), encoded);
    out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(written));
  }
  return out;
}

// Matches anywhere in the folded name, so "source_object_key", folded to "sourceobjectkey", counts
// as a key name too.
bool is_key_name(std::string_view name) { return folded(name).find("objectkey") != std::string::npos; }

}  // namespace

// The client is held by reference and must outlive the awaited coroutine, while board_id is taken
// by value and lives in the coroutine frame. The other coroutines here follow the same split.
asio::awaitable<Outcome<Json>> fetch_board(BoardClient& client, std::string board_id) {
  std::string url = client.url({"boards", board_id});
  request::Request get{.url = std::move(url)};
  co_return co_await client.call_json(std::move(get), "board");
}

// With an etag the request is conditional and may end in NotModified, which tells the caller to
// keep what it has. Without one the service is asked for the full snapshot.
asio::awaitable<Outcome<SnapshotFetch>> fetch_snapshot_conditional(BoardClient& client, std::string board_id,
                                                                   std::optional<std::string> etag) {
  std::string url = client.url({"boards", board_id, "snapshots", "latest"});
  request::Request get{.url = std::move(url)};
  if (etag) get.headers.push_back({"If-None-Match", *etag});
  const auto response = co_await client.send(std::move(get), "snapshot");
  if (!response) co_return std::unexpected(response.error());
  if (response->status == 304) co_return NotModified{};
  // A board with no snapshot yet is not an error: it gives the empty state at seq 0 with no etag.
  // This has to come before the success test, which would turn 404 into a failure.
  if (response->status == 404) co_return Snapshot{std::nullopt, empty_state(), 0};
  if (!response->success()) co_return std::unexpected(status_error("snapshot", response->status));
  Snapshot snapshot{std::nullopt, empty_state(), 0};
  // The tag is meant to go back in a request header, so one with characters outside visible ASCII
  // is dropped. The snapshot itself is still returned.
  if (const auto tag = response->header("ETag"); tag && request::visible_ascii(*tag)) snapshot.etag = std::string(*tag);
  auto body = parse_json(*response, "snapshot");
  if (!body) co_return std::unexpected(body.error());
  if (body->is_object()) {
    if (const auto seq = body->find("seq"); seq != body->end() && seq->is_number_integer()) {
      // An unsigned value above INT64_MAX does not fit the signed field and becomes 0. A missing
      // or non-integer seq also leaves the 0 set above.
      snapshot.seq = seq->is_number_unsigned() && seq->get<std::uint64_t>() > INT64_MAX ? 0 : seq->get<std::int64_t>();
    }
    if (const auto state = body->find("state"); state != body->end()) snapshot.state = *state;
  }
  co_return snapshot;
}

// Pages through the events after since until a page comes back short, gathering them in the order
// received. A failure on a later page discards the pages already read, because the error is
// returned in place of result.
asio::awaitable<Outcome<Events>> fetch_all_events_with_gap(BoardClient& client, std::string board_id,
                                                           std::int64_t since) {
  Events result{{}, since, false};
  for (bool first = true;; first = false) {
    // The next page starts after the highest seq seen so far, and the value is kept to check below
    // that the page made progress.
    const std::int64_t from = result.highest;
    std::string url = client.url({"boards", board_id, "events"}, fmt::format("since={}&limit={}", from, kEventsPageLimit));
    request::Request get{.url = std::move(url)};
    const auto response = co_await client.call(std::move(get), "events");
    if (!response) co_return std::unexpected(response.error());
    const auto min_seq = header_i64(*response, "x-min-event-seq");
    auto body = parse_json(*response, "events");
    if (!body) co_return std::unexpected(body.error());
    // Tested on the first page, where the starting point is still the caller's. With since 10, a
    // lowest kept seq of 11 continues directly, but 12 means event 11 is gone and sets gap. A
    // since of 0 or less asks for no continuity, so it reports none.
    if (first && min_seq && since > 0 && *min_seq > since + 1) result.gap = true;
    if (!body->is_array()) co_return result;
    const std::size_t count = body->size();
    for (Json& event : *body) {
      // An event without a usable seq is still passed on; it just does not move highest. The range
      // test keeps an unsigned value above INT64_MAX from turning negative in the conversion.
      if (const auto seq = event.find("seq"); event.is_object() && seq != event.end() && seq->is_number_integer() &&
                                              !(seq->is_number_unsigned() && seq->get<std::uint64_t>() > INT64_MAX)) {
        result.highest = std::max(result.highest, seq->get<std::int64_t>());
      }
      result.events.push_back(std::move(event));
    }
    // Fewer events than the limit means nothing is left. An exactly full page leads to one more
    // request, which may come back empty.
    if (count < kEventsPageLimit) co_return result;
    // A full page that did not raise highest would be requested again with the same since, without
    // end, so it ends as a Decode error.
    if (result.highest == from) {
      co_return std::unexpected(ClientError{
          ClientError::Kind::Decode,
          fmt::format("events: a full page after seq {} did not go past it; the next page would be the same", from)});
    }
  }
}

asio::awaitable<Outcome<UpdatesPage>> fetch_canonical_updates_page(BoardClient& client, std::string board_id,
                                                                   std::int64_t since_seq, std::int64_t base_generation) {
  std::string url = client.url({"boards", board_id, "yrs", "updates"},
                               fmt::format("since_seq={}&base_generation={}&limit=2000", since_seq, base_generation));
  request::Request get{.url = std::move(url)};
  const auto response = co_await client.send(std::move(get), "yrs updates");
  if (!response) co_return std::unexpected(response.error());
  // Kept apart from other failures so that the caller can recognise by its kind that it must
  // bootstrap again rather than retry this page.
  if (response->status == 410) {
    co_return std::unexpected(ClientError{ClientError::Kind::Rebootstrap, std::string(kRebootstrapRequired), 410});
  }
  if (!response->success()) co_return std::unexpected(status_error("yrs updates", response->status));
  const auto next = header_i64(*response, "x-next-event-seq");
  // The caller needs this value to ask for the next page, so a reply without a readable one fails
  // even if its updates are sound.
  if (!next) co_return std::unexpected(next.error());
  const auto more = response->header("x-has-more");
  auto updates = varkel_core::yrs_map::wire::decode_stream(response->body);
  if (!updates) {
    co_return std::unexpected(ClientError{ClientError::Kind::Decode, varkel_core::yrs_map::wire::message(updates.error())});
  }
  // The header must be exactly "true"; a missing header or any other spelling reads as no more
  // pages.
  co_return UpdatesPage{std::move(*updates), *next, more && *more == "true"};
}

// Trades an object key for a URL. The key is percent-encoded because it travels in the query,
// where a character such as "&" would otherwise cut it short.
asio::awaitable<Outcome<std::string>> presign(BoardClient& client, std::string board_id, std::string key) {
  std::string url = client.url({"boards", board_id, "files", "presign"}, "key=" + urlencode(key));
  request::Request get{.url = std::move(url)};
  const auto body = co_await client.call_json(std::move(get), "presign");
  if (!body) co_return std::unexpected(body.error());
  if (const auto url = body->find("url"); body->is_object() && url != body->end() && url->is_string()) {
    co_return url->get<std::string>();
  }
  co_return std::unexpected(ClientError{ClientError::Kind::Decode, "presign: no url"});
}

// Changes tree in place and reports no error: a key that could not be presigned is logged and its
// fields keep their old values. The tree is held by reference across the awaits, so the caller
// must keep it alive and leave it alone until this returns.
asio::awaitable<void> refresh_media_urls(BoardClient& client, std::string board_id, Json& tree) {
  std::set<std::string> key_set;
  // The set removes duplicates, so a key used by several entities is presigned once.
  collect_object_keys(tree, key_set);
  if (key_set.empty()) co_return;
  const std::vector<std::string> keys(key_set.begin(), key_set.end());
  // Workers take the next key until none is left; the map is shared between them.
  std::atomic<std::size_t> next = 0;
  // Guards urls alone. It is locked after the await has finished, so no worker holds it while
  // suspended.
  std::mutex mutex;
  UrlMap urls;
  // A named local because the worker coroutines reach their captures through this closure, which
  // must stay alive until the group has finished.
  const auto worker = [&]() -> asio::awaitable<void> {
    // Each increment hands an index to one worker. With 3 keys and 2 workers, indexes 0, 1 and 2
    // are shared out, then each worker draws a number past the end and stops.
    for (std::size_t i = next++; i < keys.size(); i = next++) {
      auto url = co_await presign(client, board_id, keys[i]);
      if (url) {
        const std::lock_guard lock(mutex);
        urls[keys[i]] = std::move(*url);
      } else {
        varkel_base::log::logger("varkel_client")->warn("presign {} failed: {}", keys[i], message(url.error()));
      }
    }
  };
  const auto executor = co_await asio::this_coro::executor;
  using Op = decltype(asio::co_spawn(executor, worker(), asio::deferred));
  std::vector<Op> workers;
  for (std::size_t i = 0; i < std::min(keys.size(), kPresignsInFlight); ++i) {
    // A deferred operation does not start here; the group launches them together and waits for all
    // of them, even if one ends early.
    workers.push_back(asio::co_spawn(executor, worker(), asio::deferred));
  }
  (void)co_await asio::experimental::make_parallel_group(std::move(workers))
      .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  // No worker is running any more, so urls can be read without the lock.
  rewrite_media_urls(tree, urls);
}

asio::awaitable<Outcome<Json>> upload_media(BoardClient& client, std::string board_id, Upload upload,
                                            UploadProgress progress) {
  // Read before upload is moved from below. A file takes precedence over bytes, and an upload with
  // neither counts as 0.
  const std::uint64_t total = upload.file ? upload.file->size() : upload.bytes ? upload.bytes->size() : 0;
  // Reports the total before any data is sent, and has to run before progress is moved into the
  // request.
  if (progress) progress(0, total);
  std::string url = client.url({"boards", board_id, upload.segment});
  request::Request post{.method = "POST", .url = std::move(url)};
  post.body = std::vector<request::Part>{{std::move(upload.part_name), std::move(upload.bytes),
                                          std::move(upload.file_name), std::move(upload.content_type),
                                          std::move(upload.file)}};
  post.progress = std::move(progress);
  const auto response = co_await client.send(std::move(post), "upload");
  if (!response) co_return std::unexpected(response.error());
  if (!response->success()) {
    // The service's reason is kept twice: inside the readable text and as a field of its own. The
    // text is formatted first because said is moved afterwards.
    std::string said = service_reason(*response);
    std::string text = fmt::format("HTTP {}: {}", response->status, said);
    co_return std::unexpected(ClientError{ClientError::Kind::Status, std::move(text), response->status, std::move(said)});
  }
  co_return parse_json(*response, "upload");
}

// Walks the whole tree and adds to keys without clearing it. Empty strings are skipped, since they
// name no object to presign.
void collect_object_keys(const Json& tree, std::set<std::string>& keys) {
  if (tree.is_array()) {
    for (const Json& item : tree) collect_object_keys(item, keys);
  } else if (tree.is_object()) {
    for (const auto& [name, value] : tree.items()) {
      if (value.is_string() && !value.get_ref<const std::string&>().empty() && is_key_name(name)) {
        keys.insert(value.get<std::string>());
      }
      collect_object_keys(value, keys);
    }
  }
}

void rewrite_media_urls(Json& tree, const UrlMap& urls) {
  if (tree.is_array()) {
    for (Json& item : tree) rewrite_media_urls(item, urls);
    return;
  }
  if (!tree.is_object()) return;
  // Changes are noted first and applied after the loop, because adding a member to tree while
  // items() is walking it could upset the walk.
  std::vector<std::pair<std::string, std::string>> noted;
  if (!urls.empty()) {
    for (const auto& [name, value] : tree.items()) {
      if (!value.is_string()) continue;
      const auto paired = varkel_core::board_asset_urls::paired_asset_url_field(name);
      if (!paired) continue;
      // A field is renewed when its name has a paired URL field and its value is a key in urls. A
      // key that failed to presign is absent here, so its old URL stays.
      if (const auto url = urls.find(value.get<std::string>()); url != urls.end()) noted.emplace_back(*paired, url->second);
    }
  }
  // Creates the URL field if the object lacks one and overwrites it otherwise.
  for (auto& [name, url] : noted) tree[name] = url;
  for (auto& [name, value] : tree.items()) rewrite_media_urls(value, urls);
}

}  // namespace varkel_client::board_data
