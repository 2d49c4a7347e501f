/*
 * Loads a board's state, either from a local file or from the service, and hands it to the shared
 * board state. fetch_board_data is the outer step: it claims the board, awaits fetch_state and
 * records the result or the failure. fetch_state settles who is signed in, gets the snapshot and
 * later events with the help of an on-disk cache, then the saved view and the canonical document.
 * Snapshot, events and a projection of that document are joined in one JSON tree so that media
 * URLs are refreshed together, then split again into the result. Errors travel as std::expected
 * values, and a missing view or board record does not stop the load.
 */
#include <varkel_session/board_fetch.hpp>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <fmt/format.h>

#include <varkel_base/file.hpp>
#include <varkel_base/log.hpp>
#include <varkel_client/auth.hpp>
#include <varkel_client/board_data.hpp>
#include <varkel_client/realtime/pending.hpp>
#include <varkel_core/board_asset_urls.hpp>
#include <varkel_core/yrs_map/projection.hpp>
#include <varkel_core/yrs_map/shadow_replica.hpp>
#include <varkel_session/band_id.hpp>
#include <varkel_session/snapshot_cache.hpp>

namespace varkel_session::board_fetch {

namespace asio = boost::asio;
namespace data = varkel_client::board_data;
using varkel_base::json::Json;
using varkel_client::BoardClient;
using varkel_client::ClientError;
using varkel_client::Outcome;
using fetched::CanonicalBootstrap;
using fetched::Fetched;
using fetched::FetchPath;
using fetched::SavedView;

namespace {

constexpr const char* kLoading = "varkel::board::loading";

// Only the exact text "true" counts: a missing header, "True" or "1" all read as false, so a flag
// stays off unless the service spells it out.
bool header_true(const varkel_client::request::Response& response, std::string_view name) {
  const auto value = response.header(name);
  return value && varkel_client::request::visible_ascii(*value) && *value == "true";
}

// Returns a bare std::unexpected, which converts to std::expected<T, FetchFailure> for any T, so
// helpers with different results share it.
template <class Cause>
std::unexpected<FetchFailure> fail(Cause cause) {
  return std::unexpected(FetchFailure(FetchError{std::move(cause)}));
}
// The cause with what the fetch was doing.
template <class Cause, class... Args>
std::unexpected<FetchFailure> fail_while(Cause cause, fmt::format_string<Args...> doing, const Args&... args) {
  return std::unexpected(varkel_base::with_context(doing, args...)(FetchError{std::move(cause)}));
}

Json empty_state() { return Json{{"entities", Json::array()}}; }

// The board record's display settings; a failed record (null) gives the defaults.
void read_settings(const Json& record, Fetched& out) {
  // Leaving here keeps record_read as it was, which lets a reader of the result tell a record that
  // was not read from one that merely lacks settings.
  if (!record.is_object()) return;
  out.record_read = true;
  // Gives a pointer into the record, or null when the key is missing or holds something other than
  // a string. Nothing is copied until a caller takes the value, so the pointer must not outlive
  // the record.
  const auto text = [&record](const char* key) -> const Json* {
    const auto found = record.find(key);
    return found != record.end() && found->is_string() ? &*found : nullptr;
  };
  if (const auto* grid = text("grid_type")) out.grid_type = grid->get<std::string>();
  // An empty colour or title counts as absent and leaves the default, whereas an empty grid_type
  // or owner_id is taken over as it stands.
  if (const auto* color = text("background_color"); color && !color->get_ref<const std::string&>().empty()) {
    out.background_color = color->get<std::string>();
  }
  if (const auto* title = text("title"); title && !title->get_ref<const std::string&>().empty()) {
    out.title = title->get<std::string>();
  }
  if (const auto* owner = text("owner_id")) out.owner_id = owner->get<std::string>();
}

// Unset and empty differ: an empty variable returns an empty string, so VARKEL_API set to nothing
// still selects the service rather than the file. The value is copied because the buffer behind
// getenv belongs to the environment.
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// A board read from a file: no service, no realtime, nothing presigned.
std::expected<Fetched, FetchFailure> fetch_from_file(const std::string& path) {
  const auto bytes = varkel_base::file::read_all(path);
  if (!bytes) return fail_while(bytes.error(), "read {}", path);
  Json document;
  try {
    document = Json::parse(bytes->begin(), bytes->end());
  } catch (const Json::exception& error) {
    return fail_while(FetchError::NotJson{error.what()}, "parse json");
  }
  Fetched record;
  // Accepts a wrapped or a bare state: {"state": {"entities": []}} yields the inner object, while
  // {"entities": []} is taken whole. For a document that is not an object, end() is only a
  // placeholder and the next line takes the document itself.
  const auto inner = document.is_object() ? document.find("state") : document.end();
  record.state = document.is_object() && inner != document.end() ? *inner : document;
  record.asset_urls = varkel_core::board_asset_urls::collect_board_asset_urls(record.state);
  record.path = FetchPath::File;
  return record;
}

// The client together with the two strings that outlast the sign-in: api_base helps to choose the
// cache path, and both go into the realtime settings.
struct Signed {
  BoardClient client;
  std::string api_base;
  std::string user_id;
};

// The user's id names the folder of the user's pending edits: without it no board is
// loaded, so that no edit is ever kept under no one's name.
asio::awaitable<std::expected<std::string, FetchFailure>> signed_in_user(BoardClient& client) {
  // A failed request, an answer with no readable user and an unusable id all fall through to the
  // same UnknownUser failure.
  if (const auto me = co_await varkel_client::auth::fetch_me(client)) {
    if (auto user = varkel_client::auth::user_info(*me); user && varkel_client::auth::usable_user_id(user->id)) {
      co_return std::move(user->id);
    }
  }
  co_return fail(FetchError::UnknownUser{});
}

// All three variables are checked before any request goes out, and the failure names the first one
// missing. Login must come before signed_in_user, since that asks the service who this client is.
asio::awaitable<std::expected<Signed, FetchFailure>> sign_in_from_environment() {
  const auto api = environment("VARKEL_API");
  if (!api) co_return fail(FetchError::NotSet{"VARKEL_API"});
  const auto email = environment("VARKEL_EMAIL");
  if (!email) co_return fail(FetchError::NotSet{"VARKEL_EMAIL"});
  const auto password = environment("VARKEL_PASSWORD");
  if (!password) co_return fail(FetchError::NotSet{"VARKEL_PASSWORD"});
  auto client = BoardClient::create(*api);
  if (!client) co_return fail(client.error());
  if (auto login = co_await varkel_client::auth::login(*client, *email, *password); !login) {
    co_return fail(login.error());
  }
  auto user_id = co_await signed_in_user(*client);
  if (!user_id) co_return std::unexpected(user_id.error());
  co_return Signed{std::move(*client), *api, std::move(*user_id)};
}

// The steady clock keeps the figure right when the system time is changed. Fractions are cut off,
// so 1.9 ms reads as 1.
std::int64_t since_ms(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
}

// The document's projection, made only so that keys found there alone are presigned too.
std::expected<Json, FetchFailure> canonical_projection(const CanonicalBootstrap& bootstrap) {
  namespace yrs_map = varkel_core::yrs_map;
  // A throwaway replica under a random band id: the base goes in first, then the updates in the
  // order they were fetched. One update that does not apply fails the projection, and with it the
  // board load.
  auto replica = yrs_map::shadow_replica::ShadowReplica::bootstrap_from_update_with_schema(
      bootstrap.base, band_id::random_client_band_id(), yrs_map::schema::YrsSchema{});
  if (!replica) return fail_while(replica.error(), "canonical asset projection bootstrap");
  for (const auto& envelope : bootstrap.updates) {
    if (auto applied = replica->apply_canonical_update(envelope.update); !applied) {
      return fail_while(applied.error(), "canonical asset projection catch-up");
    }
  }
  auto projection = yrs_map::projection::doc_to_snapshot(replica->doc());
  if (!projection) return fail_while(projection.error(), "canonical asset projection");
  return std::move(*projection);
}

}  // namespace

// The view is optional, so every failure here, from a refused request to a missing coordinate,
// becomes nullopt and the board opens without one.
asio::awaitable<std::optional<SavedView>> get_board_view(BoardClient& client, std::string board_id) {
  varkel_client::request::Request get{.url = client.url({"boards", board_id, "view"})};
  const auto body = co_await client.call_json(std::move(get), "view");
  if (!body || !body->is_object()) co_return std::nullopt;
  const auto number = [&body](const char* key) -> std::optional<float> {
    const auto found = body->find(key);
    // Integers pass as well as fractions, but a quoted "1" does not.
    if (found == body->end() || !found->is_number()) return std::nullopt;
    return static_cast<float>(found->get<double>());
  };
  const auto x = number("x");
  const auto y = number("y");
  const auto zoom = number("zoom");
  if (!x || !y || !zoom) co_return std::nullopt;
  const SavedView view{*x, *y, *zoom};
  // Checked after the narrowing to float, because a finite double such as 1e300 does not fit in
  // one.
  if (!fetched::is_finite(view)) co_return std::nullopt;
  co_return view;
}

asio::awaitable<void> put_board_view(BoardClient& client, std::string board_id, SavedView view) {
  // The outcome is dropped on purpose: a view that could not be saved is not reported to the
  // caller.
  auto post = varkel_client::json_request("POST", client.url({"boards", board_id, "view"}),
                                          {{"x", view.x}, {"y", view.y}, {"zoom", view.zoom}});
  (void)co_await client.send(std::move(post), "view");
}

// GCC 12 pairs the coroutine frame's sized delete with the wrong allocation function once it
// inlines the bootstrap's page loop or the concurrent stages below; the frame is allocated and freed by Asio's own pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Returns the base document plus the updates that follow it, which together reach next_seq. It is
// all or nothing: an error in the base request, in either number header or in any page discards
// what was gathered.
asio::awaitable<Outcome<CanonicalBootstrap>> fetch_canonical_bootstrap(BoardClient& client, std::string board_id) {
  varkel_client::request::Request get{.url = client.url({"boards", board_id, "yrs", "base"})};
  const auto response = co_await client.send(std::move(get), "yrs base");
  if (!response) co_return std::unexpected(response.error());
  if (!response->success()) co_return std::unexpected(varkel_client::status_error("yrs base", response->status));
  const auto base_seq = varkel_client::header_i64(*response, "x-base-seq");
  if (!base_seq) co_return std::unexpected(base_seq.error());
  const auto generation = varkel_client::header_i64(*response, "x-base-generation");
  if (!generation) co_return std::unexpected(generation.error());
  CanonicalBootstrap bootstrap;
  bootstrap.base_generation = *generation;
  bootstrap.client_yupdate_v1 = header_true(*response, "x-client-yupdate-v1");
  bootstrap.yrs_authority_v1 = header_true(*response, "x-yrs-authority-v1");
  bootstrap.base.assign(response->body.begin(), response->body.end());
  // Each page starts where the last one ended. With a base at 40, a first page ending at 55 with
  // has_more set makes the next request start from 55; if that one ends at 60 without has_more,
  // next_seq is 60. The generation from the base response goes with every page request, so all
  // pages refer to the same base.
  std::int64_t since = *base_seq;
  for (;;) {
    auto page = co_await data::fetch_canonical_updates_page(client, board_id, since, *generation);
    if (!page) co_return std::unexpected(page.error());
    for (auto& envelope : page->updates) bootstrap.updates.push_back(std::move(envelope));
    bootstrap.next_seq = page->next_seq;
    if (!page->has_more) break;
    since = page->next_seq;
  }
  co_return bootstrap;
}

// Both parameters are taken by value so that they live in the coroutine frame across every
// suspension. Sources are tried in order: the stored sign-in, then the environment's service, then
// a snapshot file.
asio::awaitable<std::expected<Fetched, FetchFailure>> fetch_state(board_state::BoardState state, std::string board_id) {
  using namespace asio::experimental::awaitable_operators;
  const auto log = varkel_base::log::logger(kLoading);

  std::optional<Signed> signed_in;
  if (const auto auth = state.auth()) {
    auto client = BoardClient::create(auth->api_base, auth->token);
    if (!client) co_return fail(client.error());
    // A sign-in whose user is not known yet (/me has not answered) asks the service here.
    std::string user_id = auth->user_id;
    if (!varkel_client::auth::usable_user_id(user_id)) {
      auto asked = co_await signed_in_user(*client);
      if (!asked) co_return std::unexpected(asked.error());
      user_id = std::move(*asked);
    }
    signed_in.emplace(Signed{std::move(*client), auth->api_base, std::move(user_id)});
  } else if (!environment("VARKEL_API")) {
    // Reached only with no stored sign-in and VARKEL_API unset. The file result returns at once,
    // skipping the cache, the canonical document and the realtime settings.
    const auto file = environment("VARKEL_SNAPSHOT");
    if (!file) co_return fail(FetchError::NoSource{});
    co_return fetch_from_file(*file);
  } else {
    auto environment_sign_in = co_await sign_in_from_environment();
    if (!environment_sign_in) co_return std::unexpected(environment_sign_in.error());
    signed_in.emplace(std::move(*environment_sign_in));
  }
  // Refers into signed_in, which must therefore not be reset or assigned again while requests are
  // made through it.
  BoardClient& client = signed_in->client;

  // The service address is part of the key as well as the board id, so equal ids on two services
  // can be kept apart.
  const auto cache_path = snapshot_cache::snapshot_cache_path(state.paths(), signed_in->api_base, board_id);
  const auto cache = cache_path ? snapshot_cache::read_snapshot_cache(*cache_path) : std::nullopt;
  const auto t0 = std::chrono::steady_clock::now();

  Fetched record;
  Json board_record;
  Json snapshot_state;
  data::Events events;
  if (cache) {
    // The events are asked for on the guess that the cached snapshot is still current, which saves
    // a round trip when it is. The && operator cancels its siblings only on an exception; an error
    // held in a result lets the others finish, so each result is checked by itself.
    auto [snapshot, board, cached_events] =
        co_await (data::fetch_snapshot_conditional(client, board_id, cache->etag) && data::fetch_board(client, board_id) &&
                  data::fetch_all_events_with_gap(client, board_id, cache->seq));
    // A failed board record becomes null rather than an error, and read_settings then keeps the
    // defaults.
    board_record = board ? std::move(*board) : Json(nullptr);
    if (!snapshot) co_return fail(snapshot.error());
    if (std::holds_alternative<data::NotModified>(*snapshot)) {
      if (!cached_events) co_return fail(cached_events.error());
      events = std::move(*cached_events);
      log->info("board {}: cache HIT, all-in-one ({} ms, {} events)", board_id, since_ms(t0), events.events.size());
      snapshot_state = cache->state;
      record.path = FetchPath::Hit;
    } else {
      auto& fresh = std::get<data::Snapshot>(*snapshot);
      log->info("board {}: cache STALE (seq {} → {})", board_id, cache->seq, fresh.seq);
      // The events fetched alongside belong to the old snapshot and are dropped, even if that
      // request failed. With a cache at 100 and a fresh snapshot at 140, events are asked for
      // again from 140. Saving must come before the state is moved out below.
      snapshot_cache::save_snapshot_cache(cache_path, fresh.etag, fresh.seq, fresh.state);
      auto later = co_await data::fetch_all_events_with_gap(client, board_id, fresh.seq);
      if (!later) co_return fail(later.error());
      events = std::move(*later);
      snapshot_state = std::move(fresh.state);
      record.path = FetchPath::Stale;
    }
  } else {
    // Without a cache there is no sequence number to guess from, so the events have to wait for
    // the snapshot.
    auto [board, snapshot] = co_await (data::fetch_board(client, board_id) &&
                                       data::fetch_snapshot_conditional(client, board_id, std::nullopt));
    board_record = board ? std::move(*board) : Json(nullptr);
    if (!snapshot) co_return fail(snapshot.error());
    // These stand when the answer carries no snapshot: the board then starts empty and its events
    // are read from sequence 0.
    std::int64_t seq = 0;
    snapshot_state = empty_state();
    if (auto* fresh = std::get_if<data::Snapshot>(&*snapshot)) {
      snapshot_cache::save_snapshot_cache(cache_path, fresh->etag, fresh->seq, fresh->state);
      seq = fresh->seq;
      snapshot_state = std::move(fresh->state);
    }
    auto later = co_await data::fetch_all_events_with_gap(client, board_id, seq);
    if (!later) co_return fail(later.error());
    events = std::move(*later);
    log->info("board {}: cold load ({} ms, {} events)", board_id, since_ms(t0), events.events.size());
    record.path = FetchPath::Cold;
  }
  // Covers the snapshot, board record and events, but not the view, the bootstrap or the URL
  // refresh that follow.
  record.snapshot_ms = since_ms(t0);

  // The two differ in weight: a missing view is simply passed on as empty, while a failed
  // bootstrap ends the load.
  auto [view, bootstrap] =
      co_await (get_board_view(client, board_id) && fetch_canonical_bootstrap(client, board_id));
  if (!bootstrap) co_return fail_while(bootstrap.error(), "canonical yrs unavailable for {}", board_id);

  const auto token = client.token();
  auto commands = varkel_client::realtime::commands_from_events(events.events);
  auto canonical = canonical_projection(*bootstrap);
  if (!canonical) co_return std::unexpected(canonical.error());

  // One tree lets a single refresh reach the URLs in all three parts. The canonical branch serves
  // only this purpose and is not read back; the result carries the bootstrap itself.
  Json tree = Json::object();
  tree["snapshot"] = std::move(snapshot_state);
  tree["events"] = varkel_core::world_command::list_to_json(commands);
  tree["canonical"] = std::move(*canonical);
  co_await data::refresh_media_urls(client, board_id, tree);
  // Must run after the refresh, to collect the URLs it left in the tree, and before the next line,
  // which moves the snapshot out.
  record.asset_urls = varkel_core::board_asset_urls::collect_board_asset_urls(tree);
  record.state = tree.contains("snapshot") ? std::move(tree["snapshot"]) : empty_state();
  // The commands are rebuilt from the refreshed JSON so that they carry its URLs; if they no
  // longer parse, the load fails rather than going on without them.
  auto refreshed = varkel_core::world_command::list_from_json(tree.contains("events") ? tree["events"] : Json::array());
  if (!refreshed) {
    co_return fail_while(refreshed.error(), "refreshed event commands");
  }
  record.commands = std::move(*refreshed);

  read_settings(board_record, record);
  // Holds two separate positions: the cursor says how far the canonical updates were read, and
  // events.highest how far the event log was. It is filled before the bootstrap is moved into the
  // record.
  record.realtime = fetched::RealtimeInit{
      varkel_client::realtime::CanonicalCursor{bootstrap->next_seq, bootstrap->base_generation},
      signed_in->api_base,
      board_id,
      token,
      events.highest,
      signed_in->user_id,
  };
  record.canonical = std::move(*bootstrap);
  record.view = view;
  co_return record;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Does nothing when the board is already fetched or begin_fetch refuses the claim. Those early
// exits skip end_fetch, since they hold no claim to give back.
asio::awaitable<void> fetch_board_data(board_state::BoardState state, std::string board_id) {
  if (state.has_fetched(board_id)) co_return;
  if (!state.begin_fetch(board_id)) co_return;
  auto result = co_await fetch_state(state, board_id);
  if (!result) {
    // Logged first, because the next line moves the error away.
    varkel_base::log::logger(kLoading)->warn("fetch board {} failed: {}", board_id, varkel_base::message(result.error()));
    (void)state.record_failure(board_id, std::move(result.error()));
  } else {
    // A success wipes the failure left by an earlier attempt.
    state.clear_failure(board_id);
    state.store_fetched(board_id, std::move(*result));
  }
  // Comes after the result or failure is recorded, so that the claim is not released while the
  // board still shows neither.
  state.end_fetch(board_id);
}

}  // namespace varkel_session::board_fetch
