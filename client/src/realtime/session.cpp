/*
 * Keeps a board in step with the service over a websocket that is reopened until the task stops.
 * Two coroutines share one Task: the intake takes the board's outgoing items, and the connection
 * loop runs one Connection after another. Each connection first fetches what was missed, then
 * resends the pending commits, then goes live on a single inbox fed by the reader and the intake.
 * Results reach the board through queues. The sequence cursors live in Task, so they carry over
 * from one connection to the next and filter out what was already delivered.
 */
#include <varkel_client/realtime/session.hpp>

#include <algorithm>
#include <cctype>
#include <deque>
#include <set>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <varkel_base/log.hpp>
#include <varkel_base/overloaded.hpp>
#include <varkel_client/board_data.hpp>
#include <varkel_client/realtime/base64.hpp>
#include <varkel_client/realtime/websocket.hpp>
#include <varkel_core/yrs_map/wire.hpp>

#include "realtime/as_tuple.hpp"

namespace varkel_client::realtime {
namespace {

namespace asio = boost::asio;

std::shared_ptr<spdlog::logger> log() { return varkel_base::log::logger("varkel_client"); }

// How one connection ended.
enum class End { Stop, Quiet };
// Leads to a reconnect just as Quiet does; the text only goes into the log.
struct ConnectionFailure {
  std::string text;
};
using ConnectionResult = std::expected<End, ConnectionFailure>;

// An item the live message loop takes, in the order it arrived from either side.
struct SendPreview {
  Json payload;
};
// A commit outside canonical mode: carried whole, because it is not kept in the pending queue.
struct SendPlain {
  OutgoingCommit commit;
};
// Names a commit in the pending queue instead of carrying it, so one that was removed before its
// turn is not sent.
struct SendPending {
  std::string client_event_id;
};
struct Arrived {
  WsFrame frame;
};
// The last item the reader pushes before it ends.
struct Ended {
  WsError error;
};
// Wakes a message loop that is waiting for its next item.
struct StopNow {};
using LoopItem = std::variant<SendPreview, SendPlain, SendPending, Arrived, Ended, StopNow>;

// The message loop's queue: one first-in first-out line for both sources, so neither
// can starve the other.
class Inbox {
 public:
  // The timer's expiry is the latest possible time, so it serves only as a signal: a waiter
  // continues when push cancels it.
  explicit Inbox(const asio::any_io_executor& executor) : wake_(executor, asio::steady_timer::time_point::max()) {}
  void push(LoopItem item) {
    // Added before the cancel, so a woken waiter finds it. If nobody is waiting the cancel does
    // nothing, and next() sees the item without waiting.
    items_.push_back(std::move(item));
    wake_.cancel();
  }
  asio::awaitable<LoopItem> next() {
    while (items_.empty()) co_await wake_.async_wait(kTuple);
    LoopItem item = std::move(items_.front());
    items_.pop_front();
    co_return item;
  }

 private:
  std::deque<LoopItem> items_;
  asio::steady_timer wake_;
};

// What outlives a connection. Everything runs on the task's strand: no locks.
struct Task {
  // The cursors are read from the member config and not from the parameter, which has been moved
  // from. So config must stay declared ahead of them.
  Task(RealtimeConfig c, TaskEnds e, asio::any_io_executor executor)
      : config(std::move(c)),
        ends(std::move(e)),
        last_seq(config.last_seq),
        canonical(config.canonical),
        intake_wake(executor, asio::steady_timer::time_point::max()),
        pause(executor) {}

  RealtimeConfig config;
  TaskEnds ends;
  std::int64_t last_seq;
  // The moving cursor; config.canonical keeps the starting one and tells whether the mode is on.
  std::optional<CanonicalCursor> canonical;
  std::vector<PendingEntry> pending;
  // Ids of commits taken from the board in this run, used to recognize them when the service sends
  // them back. Each is removed at its first match. Commits read from the pending file are not
  // entered here.
  std::set<std::string, std::less<>> sent_event_ids;
  // Previews and plain commits taken while no message loop runs; sent when the next starts.
  std::deque<LoopItem> unsent;
  std::shared_ptr<Inbox> live;  // the running message loop's, if any
  bool stopping = false;
  asio::steady_timer intake_wake;
  asio::steady_timer pause;

  // Reaches the task wherever it waits: in the pause between connections, in the intake or in the
  // message loop. During catch-up and resending no loop is live, so those steps test the flag
  // themselves.
  void stop() {
    stopping = true;
    pause.cancel();
    intake_wake.cancel();
    if (live) live->push(StopNow{});
  }

  // The queue on disk; the board sees its size.
  std::expected<void, PendingError> save() {
    const auto bytes = save_pending_entries(config.pending_path, pending);
    if (!bytes) return std::unexpected(bytes.error());
    // Changed only after a successful write, so the board sees the figures of what is really on
    // disk.
    ends.status->count = pending.size();
    ends.status->bytes = *bytes;
    return {};
  }
};

// Lets ranges::find search the pending queue by id.
const std::optional<std::string>& entry_id(const PendingEntry& entry) { return entry.commit.client_event_id; }

bool is_canonical(const Task& task) { return task.config.canonical.has_value(); }

// Looks at the event first, then inside its payload, where take() also writes the id. A member
// that is not a string counts as absent.
std::optional<std::string> event_client_id(const Json& event) {
  if (!event.is_object()) return std::nullopt;
  if (const auto id = event.find("client_event_id"); id != event.end() && id->is_string()) return id->get<std::string>();
  if (const auto payload = event.find("payload"); payload != event.end() && payload->is_object()) {
    if (const auto id = payload->find("client_event_id"); id != payload->end() && id->is_string()) {
      return id->get<std::string>();
    }
  }
  return std::nullopt;
}

// A missing or unusable number reads as 0, which the callers' cursor tests drop once the cursor is
// at 0 or above.
std::int64_t int_or_zero(const Json& message, const char* key) {
  const auto it = message.find(key);
  if (it == message.end()) return 0;
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<std::int64_t>();
  // Anything above INT64_MAX would turn negative in the cast, so it falls through to 0.
  if (it->is_number_unsigned() && it->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
    return static_cast<std::int64_t>(it->get<std::uint64_t>());
  }
  return 0;
}

// A user_id that is present but not a string gives an empty id; userId is then not tried.
std::string user_id_of(const Json& object) {
  if (const auto it = object.find("user_id"); it != object.end()) return it->is_string() ? it->get<std::string>() : "";
  if (const auto it = object.find("userId"); it != object.end()) return it->is_string() ? it->get<std::string>() : "";
  return {};
}

// Tells whether a preview came from this very session, so that the board is not shown its own.
bool own_payload(const Json& payload, const std::string& session_id) {
  if (!payload.is_object()) return false;
  const auto it = payload.find("client_id");
  return it != payload.end() && it->is_string() && it->get_ref<const std::string&>() == session_id;
}

// A commit written under an earlier document generation carries a self-contained update:
// it goes out stamped with the generation this task was loaded with, and the service still
// checks the update itself.
OutgoingCommit stamped(const Task& task, OutgoingCommit commit) {
  // Only the copy to be sent is changed; the queue entry and its text on disk keep their
  // generation.
  if (task.canonical && commit.yrs) commit.yrs->base_generation = task.canonical->base_generation;
  return commit;
}

// Prefers the binary frame and falls back to text when none can be built. False means the write
// failed, which callers answer by ending the connection.
asio::awaitable<bool> send_commit(WsConnection& ws, const Task& task, const OutgoingCommit& commit) {
  const Json message = commit_message(commit, task.config.session_id);
  if (auto frame = binary_commit_frame(message)) co_return (co_await ws.write(true, *frame)).has_value();
  const std::string text = varkel_base::json::dump(message);
  co_return (co_await ws.write(false, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())))
      .has_value();
}

asio::awaitable<bool> send_text(WsConnection& ws, const Json& message) {
  const std::string text = varkel_base::json::dump(message);
  co_return (co_await ws.write(false, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())))
      .has_value();
}

// ---- taking items off the board's outgoing queue, in every state of the task ----

void take(Task& task, Outgoing item) {
  if (auto* preview = std::get_if<Preview>(&item)) {
    LoopItem send = SendPreview{std::move(preview->payload)};
    if (task.live) {
      task.live->push(std::move(send));
    } else {
      task.unsent.push_back(std::move(send));
    }
    return;
  }
  OutgoingCommit commit = std::move(std::get<Commit>(item).commit);
  if (!is_canonical(task)) {
    LoopItem send = SendPlain{std::move(commit)};
    if (task.live) {
      task.live->push(std::move(send));
    } else {
      task.unsent.push_back(std::move(send));
    }
    return;
  }
  // Canonical: on disk before anything else, whatever the connection is doing.
  if (!commit.client_event_id) commit.client_event_id = new_session_id();
  // Copied now, because the commit is moved into the queue below while the id is still needed.
  const std::string id = *commit.client_event_id;
  if (commit.payload.is_object()) commit.payload["client_event_id"] = id;
  // A commit whose id is already queued is neither added nor saved again, but it is still counted
  // and sent.
  const bool known = std::ranges::any_of(task.pending, [&](const auto& e) { return e.commit.client_event_id == id; });
  if (!known) {
    task.pending.push_back(pending_entry(std::move(commit)));
    if (auto saved = task.save(); !saved) {
      // Takes the commit out again, so that memory does not hold what the disk lacks. The board is
      // told with its id, and nothing is sent.
      task.pending.pop_back();
      task.ends.remote.push(remote::Rejected{message(saved.error()), id});
      return;
    }
  }
  ++task.ends.status->taken;
  task.sent_event_ids.insert(id);
  // With no live loop nothing is lost: the entry is in pending, and the resending pass of this or
  // the next connection picks it up.
  if (task.live) task.live->push(SendPending{id});
}

void drain_outgoing(Task& task) {
  while (auto item = task.ends.outgoing.try_pop()) take(task, std::move(*item));
}

asio::awaitable<void> intake(std::shared_ptr<Task> task) {
  while (!task->stopping) {
    drain_outgoing(*task);
    // Tested after the drain, so items queued before the end are taken first.
    if (task->ends.outgoing.queue().finished()) {
      task->stop();
      break;
    }
    // Nothing suspends between the drain and this wait, and the waker's cancel is posted to the
    // same strand. A push in that gap therefore still ends the wait.
    co_await task->intake_wake.async_wait(kTuple);
  }
  // Commits the board queued up to the end are kept for the next load.
  drain_outgoing(*task);
}

// ---- one connection ----

class Connection {
 public:
  Connection(std::shared_ptr<Task> task, BoardClient& client) : task_(std::move(task)), t_(*task_), client_(client) {}

  asio::awaitable<ConnectionResult> run() {
    auto executor = co_await asio::this_coro::executor;
    const WsSettings settings{t_.config.timings.handshake_timeout, t_.config.timings.idle_timeout,
                              std::size_t{64} << 20, default_settings().extra_ca_file};
    auto connected = co_await ws_connect(executor, t_.config.ws_url, t_.config.token, settings);
    if (!connected) {
      const auto& error = connected.error();
      // These answers would not change on a retry, so the task stops and the board is told. Any
      // other failure to connect leads to another attempt after the pause.
      const bool refused = error.kind == WsError::Kind::Header ||
                           (error.kind == WsError::Kind::Refused &&
                            (error.status == 401 || error.status == 403 || error.status == 404));
      if (refused) {
        t_.ends.remote.push(remote::Refused{error.status, error.text});
        co_return End::Stop;
      }
      co_return std::unexpected(ConnectionFailure{error.text});
    }
    ws_ = std::move(*connected);
    auto result = co_await connected_steps();
    // The detached reader shares ownership of the connection, so leaving this function would not
    // release it by itself.
    ws_->drop();
    co_return result;
  }

 private:
  asio::awaitable<ConnectionResult> connected_steps() {
    log()->info("realtime connected (seq={})", t_.last_seq);
    // Frames are read from here on, so Pings are answered while catching up.
    inbox_ = std::make_shared<Inbox>(co_await asio::this_coro::executor);
    // Frames that arrive during catch-up wait in the inbox. Those that catch-up has covered by
    // then are dropped by the cursor tests.
    asio::co_spawn(co_await asio::this_coro::executor, read_frames(ws_, inbox_), asio::detached);

    auto caught_up = co_await catch_up();
    if (!caught_up) co_return caught_up;
    // Quiet means "go on" at this point, unlike in the other steps. The flag is tested too, since
    // stop() has no live inbox to push to yet.
    if (*caught_up == End::Stop || t_.stopping) co_return End::Stop;
    // Every pending commit, oldest first; commits the board adds meanwhile are appended and
    // sent in the same pass.
    for (std::size_t i = 0; i < t_.pending.size(); ++i) {
      // The copy and the index are both needed: while the send is suspended the intake may append,
      // which can move the vector's storage. Entries are removed only by the message loop, which
      // is not running yet, so the index skips none.
      const OutgoingCommit commit = stamped(t_, t_.pending[i].commit);
      // The commit stays in pending, so the next connection sends it again.
      if (!co_await send_commit(*ws_, t_, commit)) co_return End::Quiet;
    }
    if (t_.stopping) co_return End::Stop;
    // Live: what waited while disconnected goes first, then both sources in arrival order.
    std::deque<LoopItem> arrived;
    std::swap(arrived, t_.unsent);
    // Set only after the pending pass, so that a commit appended during that pass is not sent
    // twice. Nothing suspends between the end of the pass and this line, so none is missed either.
    t_.live = inbox_;
    for (auto& item : arrived) inbox_->push(std::move(item));
    auto result = co_await message_loop();
    // From here on the intake puts previews and plain commits into unsent again.
    t_.live.reset();
    co_return result;
  }

  // Static, with shared pointers of its own, because it may still be running after the Connection
  // that started it is gone.
  static asio::awaitable<void> read_frames(std::shared_ptr<WsConnection> ws, std::shared_ptr<Inbox> inbox) {
    while (true) {
      auto frame = co_await ws->read();
      if (!frame) {
        inbox->push(Ended{frame.error()});
        co_return;
      }
      inbox->push(Arrived{std::move(*frame)});
    }
  }

  // Works in two stages: first the events after last_seq, then, in canonical mode, the document
  // updates page by page. A failure in either ends the connection before it goes live.
  asio::awaitable<ConnectionResult> catch_up() {
    auto events = co_await board_data::fetch_all_events_with_gap(client_, t_.config.board_id, t_.last_seq);
    if (!events) {
      // Going live past a hole would move the cursors over events the board never saw.
      co_return std::unexpected(ConnectionFailure{fmt::format("realtime catch-up failed: {}", message(events.error()))});
    }
    // Some of the missed events no longer exist, so they cannot be replayed. The board is asked to
    // load afresh and the task stops.
    if (events->gap) {
      log()->warn("realtime: event gap after reconnect (events GC'd past seq={}) — requesting resync", t_.last_seq);
      t_.ends.remote.push(remote::Rebootstrap{});
      co_return End::Stop;
    }
    if (!events->events.empty()) {
      log()->info("realtime catch-up: {} events since seq={}", events->events.size(), t_.last_seq);
      std::vector<Json> fresh;
      for (auto& event : events->events) {
        const auto id = event_client_id(event);
        // The board's own commit coming back. Its id is consumed here and the event is not
        // delivered.
        if (id && t_.sent_event_ids.erase(*id) > 0) continue;
        fresh.push_back(std::move(event));
      }
      auto commands = commands_from_events(fresh);
      // A push that fails ends the task, here and at the other pushes that test the result.
      if (!commands.empty() && !t_.ends.remote.push(remote::Commands{std::move(commands)})) co_return End::Stop;
    }
    // The maximum keeps the cursor from moving backwards. It is set after the push, so it does not
    // run ahead of what was delivered.
    t_.last_seq = std::max(t_.last_seq, events->highest);

    if (!t_.canonical) co_return End::Quiet;
    while (true) {
      auto page = co_await board_data::fetch_canonical_updates_page(client_, t_.config.board_id, t_.canonical->seq,
                                                                    t_.canonical->base_generation);
      if (!page) {
        // The demand to reload can come as the error's kind or as its text; both are treated
        // alike.
        if (page.error().kind == ClientError::Kind::Rebootstrap || page.error().text == kRebootstrapRequired) {
          t_.ends.remote.push(remote::Rebootstrap{});
          co_return End::Stop;
        }
        co_return std::unexpected(
            ConnectionFailure{fmt::format("canonical realtime catch-up failed: {}", message(page.error()))});
      }
      for (auto& envelope : page->updates) {
        const auto seq = static_cast<std::int64_t>(envelope.seq);
        if (!t_.ends.remote.push(remote::DocumentUpdate{std::move(envelope.update), seq})) co_return End::Stop;
      }
      // Moved once the whole page has been pushed; the next request starts from here.
      t_.canonical->seq = page->next_seq;
      if (!page->has_more) break;
    }
    co_return End::Quiet;  // not an end: the caller goes on
  }

  asio::awaitable<ConnectionResult> message_loop() {
    while (true) {
      LoopItem item = co_await inbox_->next();
      // Stays empty as long as the handlers want the loop to continue.
      std::optional<ConnectionResult> end;
      if (std::holds_alternative<StopNow>(item)) co_return End::Stop;
      if (auto* ended = std::get_if<Ended>(&item)) {
        // An orderly close and any other error both lead to a reconnect; they differ in how they
        // are logged.
        if (ended->error.kind == WsError::Kind::Closed) co_return End::Quiet;
        co_return std::unexpected(ConnectionFailure{ended->error.text});
      }
      if (auto* arrived = std::get_if<Arrived>(&item)) {
        end = arrived->frame.binary ? on_binary(arrived->frame.data) : on_text(arrived->frame.data);
      } else if (auto* preview = std::get_if<SendPreview>(&item)) {
        if (!co_await send_preview(std::move(preview->payload))) co_return End::Quiet;
      } else if (auto* plain = std::get_if<SendPlain>(&item)) {
        if (!co_await send_commit(*ws_, t_, plain->commit)) co_return End::Quiet;
      } else if (auto* pending = std::get_if<SendPending>(&item)) {
        // The commit may have been acknowledged since its id was queued; then there is nothing
        // left to send.
        const auto it = std::ranges::find(t_.pending, pending->client_event_id, entry_id);
        if (it != t_.pending.end()) {
          // A copy again, because the intake may add to pending while the send is suspended and so
          // invalidate the iterator.
          const OutgoingCommit commit = stamped(t_, it->commit);
          if (!co_await send_commit(*ws_, t_, commit)) co_return End::Quiet;
        }
      }
      if (end) co_return *end;
    }
  }

  asio::awaitable<bool> send_preview(Json payload) {
    // Fills in the name only where the payload has none and a name is configured.
    if (payload.is_object() && !payload.contains("display_name") && !t_.config.display_name.empty()) {
      payload["display_name"] = t_.config.display_name;
    }
    Json envelope = Json::object();
    envelope["type"] = "preview";
    envelope["payload"] = std::move(payload);
    envelope["session_id"] = t_.config.session_id;
    co_return co_await send_text(*ws_, envelope);
  }

  std::optional<ConnectionResult> on_binary(std::string_view data) {
    if (!t_.canonical) return std::nullopt;
    auto envelopes = varkel_core::yrs_map::wire::decode_stream(
        std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    // A frame that does not decode is logged and dropped; the connection goes on.
    if (!envelopes) {
      log()->warn("invalid binary yrs_update: {}", varkel_core::yrs_map::wire::message(envelopes.error()));
      return std::nullopt;
    }
    for (auto& envelope : *envelopes) {
      if (envelope.seq > static_cast<std::uint64_t>(INT64_MAX)) continue;
      const auto seq = static_cast<std::int64_t>(envelope.seq);
      // With the cursor at 10, a frame holding updates 9, 10 and 11 delivers only 11 and leaves
      // the cursor at 11.
      if (seq <= t_.canonical->seq) continue;
      if (!t_.ends.remote.push(remote::DocumentUpdate{std::move(envelope.update), seq})) return End::Stop;
      t_.canonical->seq = seq;
    }
    return std::nullopt;
  }

  // Text that is not a JSON object with a string type is ignored, and so are unknown types. Of the
  // types handled inline, only a resync ends the connection.
  std::optional<ConnectionResult> on_text(std::string_view text) {
    auto parsed = varkel_base::json::parse(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const Json& message = *parsed;
    const auto type_it = message.find("type");
    if (type_it == message.end() || !type_it->is_string()) return std::nullopt;
    const std::string& type = type_it->get_ref<const std::string&>();
    if (type == "yrs_update") return on_yrs_update(message);
    if (type == "commit") return on_commit(message);
    if (type == "ack") return on_ack(message);
    if (type == "nack") return on_nack(message);
    if (type == "resync") {
      log()->warn("realtime: server requested resync (lagged) — reloading");
      t_.ends.remote.push(remote::Rebootstrap{});
      // Stops the whole task instead of reconnecting, as the board has to be loaded again.
      return End::Stop;
    }
    if (type == "id_ordinal") {
      const auto it = message.find("ordinal");
      if (it != message.end() && it->is_number_unsigned()) t_.ends.remote.push(remote::IdOrdinal{it->get<std::uint64_t>()});
      return std::nullopt;
    }
    if (type == "preview") {
      const auto it = message.find("payload");
      const Json payload = it == message.end() ? Json(nullptr) : *it;
      if (!payload.is_null() && !own_payload(payload, t_.config.session_id)) {
        t_.ends.presence.push({user_id_of(message), payload});
      }
      return std::nullopt;
    }
    if (type == "sessions_update") {
      const auto it = message.find("users");
      // A message without users still pushes an empty list.
      t_.ends.online.push(it == message.end() ? std::vector<OnlineUser>{} : online_users(*it));
      return std::nullopt;
    }
    if (type == "cursors") {
      const auto users = message.find("users");
      if (users == message.end() || !users->is_array()) return std::nullopt;
      // Each entry goes out as its own presence item, just like a single preview.
      for (const auto& user : *users) {
        if (!user.is_object()) continue;
        const auto it = user.find("payload");
        if (it == user.end() || it->is_null() || own_payload(*it, t_.config.session_id)) continue;
        t_.ends.presence.push({user_id_of(user), *it});
      }
    }
    return std::nullopt;
  }

  // The text form of what on_binary handles. Both use the same cursor, so an update that arrives
  // in both forms is delivered once.
  std::optional<ConnectionResult> on_yrs_update(const Json& message) {
    if (!t_.canonical) return std::nullopt;
    const auto seq = int_or_zero(message, "seq");
    if (seq <= t_.canonical->seq) return std::nullopt;
    const auto it = message.find("yupdate");
    if (it == message.end() || !it->is_string()) return std::nullopt;
    auto update = base64_decode(it->get_ref<const std::string&>());
    if (!update) {
      log()->warn("invalid yrs_update base64: {}", "not standard base64 with its fill");
      return std::nullopt;
    }
    if (!t_.ends.remote.push(remote::DocumentUpdate{std::move(*update), seq})) return End::Stop;
    t_.canonical->seq = seq;
    return std::nullopt;
  }

  // Delivers the commands of other writers' commits. Own commits are passed over, but they still
  // move the cursor.
  std::optional<ConnectionResult> on_commit(const Json& message) {
    const auto seq = int_or_zero(message, "seq");
    if (seq <= t_.last_seq) return std::nullopt;
    bool own = false;
    if (t_.canonical) {
      const auto id = event_client_id(message);
      // Canonical commits are recognized by their id, which is used up here; the others by the
      // session id they were sent with.
      own = id && t_.sent_event_ids.erase(*id) > 0;
    } else {
      const auto it = message.find("session_id");
      own = it != message.end() && it->is_string() && it->get_ref<const std::string&>() == t_.config.session_id;
    }
    if (!own) {
      auto commands = commands_from_events(std::span(&message, 1));
      if (!commands.empty() && !t_.ends.remote.push(remote::Commands{std::move(commands)})) return End::Stop;
    }
    t_.last_seq = seq;
    return std::nullopt;
  }

  std::optional<ConnectionResult> on_ack(const Json& message) {
    const auto it = message.find("client_event_id");
    if (it == message.end() || !it->is_string()) return std::nullopt;
    const std::string& id = it->get_ref<const std::string&>();
    // The save that follows rewrites the file, or removes it after the last commit. The id stays
    // in sent_event_ids, so the commit is still recognized if the service sends it back later.
    std::erase_if(t_.pending, [&](const PendingEntry& e) { return e.commit.client_event_id == id; });
    (void)t_.save();
    return std::nullopt;
  }

  std::optional<ConnectionResult> on_nack(const Json& message) {
    std::optional<std::string> id;
    if (const auto it = message.find("client_event_id"); it != message.end() && it->is_string()) {
      id = it->get<std::string>();
    }
    // Nothing is removed in this case: the connection ends, and after the pause the next one sends
    // all pending commits again.
    if (const auto it = message.find("retryable"); it != message.end() && it->is_boolean() && it->get<bool>()) {
      return End::Quiet;
    }
    // A refusal that names no commit refuses the oldest one still waiting: the service
    // handles commits in the order they came, and keeping it would refuse it again forever.
    auto refused = t_.pending.end();
    if (id) {
      refused = std::ranges::find(t_.pending, id, entry_id);
    } else if (!t_.pending.empty()) {
      refused = t_.pending.begin();
      // Copied before the erase below destroys the entry.
      id = refused->commit.client_event_id;
    }
    // Also drops whatever was queued after the refused commit: with A, B and C pending, a refusal
    // of B leaves only A.
    if (refused != t_.pending.end()) t_.pending.erase(refused, t_.pending.end());
    if (id) t_.sent_event_ids.erase(*id);
    (void)t_.save();
    const auto reason = message.find("reason");
    // The board learns the reason and the id, and the task then ends without reconnecting.
    t_.ends.remote.push(remote::Rejected{
        reason != message.end() && reason->is_string() ? reason->get<std::string>() : "canonical commit rejected", id});
    return End::Stop;
  }

  std::shared_ptr<Task> task_;
  // Bound to *task_, so task_ must stay declared ahead of it.
  Task& t_;
  // Owned by run_realtime, whose frame outlives the connections.
  BoardClient& client_;
  std::shared_ptr<WsConnection> ws_;
  std::shared_ptr<Inbox> inbox_;
};

asio::awaitable<void> connections(std::shared_ptr<Task> task, BoardClient& client) {
  while (!task->stopping) {
    // A new Connection each time brings a fresh socket and inbox, while cursors, pending commits
    // and unsent items stay in the Task.
    Connection connection(task, client);
    auto result = co_await connection.run();
    ++task->ends.status->connections_ended;
    if (result && *result == End::Stop) break;
    if (task->stopping) break;
    if (result) {
      log()->info("realtime: disconnected, reconnecting (seq={})", task->last_seq);
    } else {
      log()->warn("realtime: {}; reconnecting (seq={})", result.error().text, task->last_seq);
    }
    task->pause.expires_after(task->config.timings.reconnect_pause);
    // stop() cancels this wait, and the loop condition then ends the loop without another attempt.
    co_await task->pause.async_wait(kTuple);
  }
  // Needed when the loop ends by itself: it wakes the intake, which would otherwise wait on and
  // keep run_realtime from finishing.
  task->stop();
}

}  // namespace

std::string realtime_display_name(std::string_view user_name) {
  // An empty name counts as blank too. The unsigned char matters because isspace is undefined for
  // negative values.
  const bool blank = std::ranges::all_of(user_name, [](unsigned char c) { return std::isspace(c) != 0; });
  return blank ? std::string("Desktop") : std::string(user_name);
}

std::string realtime_url(std::string_view api_base, std::string_view board_id, std::string_view session_id,
                         std::string_view display_name, bool canonical) {
  std::string base;
  if (api_base.starts_with("https://")) {
    base = fmt::format("wss://{}", api_base.substr(8));
  } else if (api_base.starts_with("http://")) {
    base = fmt::format("ws://{}", api_base.substr(7));
  } else {
    base = std::string(api_base);
  }
  std::string url =
      fmt::format("{}/boards/{}/ws?session_id={}&display_name={}", base, board_id, session_id, urlencode(display_name));
  if (canonical) url += "&yrs_v1=true&yrs_binary=true&yrs_authority=true";
  return url;
}

// Makes the two matching halves. Three queues lead from the task to the board and one leads back,
// and both halves share the same status object.
std::pair<TaskEnds, BoardEnds> make_realtime_queues() {
  auto [remote_tx, remote_rx] = make_queue<RemoteUpdate>();
  auto [presence_tx, presence_rx] = make_queue<PresencePair>();
  auto [online_tx, online_rx] = make_queue<std::vector<OnlineUser>>();
  auto [outgoing_tx, outgoing_rx] = make_queue<Outgoing>();
  auto status = std::make_shared<PendingStatus>();
  return {TaskEnds{std::move(remote_tx), std::move(presence_tx), std::move(online_tx), std::move(outgoing_rx), status},
          BoardEnds{std::move(remote_rx), std::move(presence_rx), std::move(online_rx), std::move(outgoing_tx), status}};
}

asio::awaitable<void> run_realtime(RealtimeConfig config, TaskEnds ends) {
  using namespace asio::experimental::awaitable_operators;
  auto executor = co_await asio::this_coro::executor;
  auto client = BoardClient::create(config.api_base, config.token);
  if (!client) {
    log()->warn("realtime: REST client build failed: {}", message(client.error()));
    co_return;
  }
  auto task = std::make_shared<Task>(std::move(config), std::move(ends), executor);
  // Commits left from an earlier run are read only in canonical mode, the only mode that writes
  // them.
  if (task->config.canonical && task->config.pending_path) {
    for (auto& commit : read_pending(*task->config.pending_path)) task->pending.push_back(pending_entry(std::move(commit)));
    // Set by hand because nothing is written here; save() would do it after a write.
    task->ends.status->count = task->pending.size();
    task->ends.status->bytes = pending_bytes(task->pending);
  }
  // A push wakes the intake on the task's strand, never on the board's thread.
  std::weak_ptr<Task> weak = task;
  // The waker holds the task weakly: the task owns an end of this queue, so a strong pointer would
  // let the two keep each other alive.
  task->ends.outgoing.queue().set_waker([weak, executor] {
    asio::post(executor, [weak] {
      if (auto t = weak.lock()) t->intake_wake.cancel();
    });
  });
  // Waits for both coroutines. Each calls stop() when it ends the run, which lets the other
  // finish.
  co_await (intake(task) && connections(task, *client));
  // Pushes after this point no longer post to the executor.
  task->ends.outgoing.queue().set_waker({});
}

}  // namespace varkel_client::realtime
