/*
 * Keeps commits that the service has not yet confirmed in a JSON file, and builds the messages
 * that send them. A queue entry holds the commit with its ready-made text, so a save joins texts
 * instead of serializing each payload again. Saving checks count and size before it touches the
 * file, and loading skips whatever does not have the expected shape. The same record serves the
 * file and the wire, where the type and session are added and the update may travel as raw bytes.
 * The last function extracts world commands from received events.
 */
#include <varkel_client/realtime/pending.hpp>

#include <array>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include <varkel_base/file.hpp>
#include <varkel_base/log.hpp>
#include <varkel_client/platform.hpp>
#include <varkel_client/realtime/base64.hpp>

namespace varkel_client::realtime {
namespace {

namespace wc = varkel_core::world_command;

// Gives the number only if it fits T, and nothing for fractions, other JSON types or values out of
// range, so no value is silently cut down.
template <class T>
std::optional<T> read_int(const Json& value) {
  // Unsigned values are handled first, so one above the int64 range is not read through a signed
  // type.
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
    return static_cast<T>(v);
  }
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    // For an unsigned T the minimum is 0, so this is also what refuses negative numbers.
    if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min())) return std::nullopt;
    // For uint64_t the cast in the check would turn the maximum into -1 and refuse every value,
    // and for int64_t the check could not fail. Both skip it.
    if constexpr (std::numeric_limits<T>::max() < std::numeric_limits<std::int64_t>::max()) {
      if (v > static_cast<std::int64_t>(std::numeric_limits<T>::max())) return std::nullopt;
    }
    return static_cast<T>(v);
  }
  return std::nullopt;
}

// The seven members in the order of the envelope's array form.
constexpr std::array<const char*, 7> kEnvelopeMembers = {"encoding",        "protocol_version", "schema_version",
                                                         "base_generation", "observed_seq",     "writer_client_id",
                                                         "update_b64"};

// Absent optional members are written as null and not left out, so a record has the same four keys
// each time.
Json commit_json(const OutgoingCommit& commit) {
  Json entry = Json::object();
  entry["event_type"] = commit.event_type;
  entry["payload"] = commit.payload;
  entry["client_event_id"] = commit.client_event_id ? Json(*commit.client_event_id) : Json(nullptr);
  entry["yrs"] = commit.yrs ? envelope_to_json(*commit.yrs) : Json(nullptr);
  return entry;
}

// A member added to commit_json must be added here too, in its sorted place, or the file and the
// wire would carry different records.
std::string pending_commit_text(const OutgoingCommit& commit) {
  // The text of commit_json's record, written member by member so that no payload is copied
  // into a new tree first: the members in the library's sorted order.
  using varkel_base::json::dump;
  std::string out = R"({"client_event_id":)";
  out += commit.client_event_id ? dump(Json(*commit.client_event_id)) : "null";
  out += R"(,"event_type":)";
  out += dump(Json(commit.event_type));
  out += R"(,"payload":)";
  out += dump(commit.payload);
  out += R"(,"yrs":)";
  out += commit.yrs ? dump(envelope_to_json(*commit.yrs)) : "null";
  out += '}';
  return out;
}

// The limits, then the file: removed for an empty queue, else the text written atomically.
std::expected<std::size_t, PendingError> write_pending_text(const std::optional<std::filesystem::path>& path, std::size_t count,
                                                   std::string_view text) {
  // An empty queue needs no place, so a missing path is an error only when there is something to
  // keep.
  if (!path) {
    if (count == 0) return 0;
    return std::unexpected(PendingError{PendingError::Kind::NoLocation, {}});
  }
  if (count == 0) {
    // The removal's error is dropped; for an empty queue the result is 0 either way.
    std::error_code ignored;
    std::filesystem::remove(*path, ignored);
    return 0;
  }
  // The count is tested before the size because callers with too many commits pass an empty text,
  // which would get past the size limit.
  if (count > kMaxPendingCommits) return std::unexpected(PendingError{PendingError::Kind::TooMany, {}});
  if (text.size() > kMaxPendingBytes) return std::unexpected(PendingError{PendingError::Kind::TooLarge, {}});
  // The user's own edits: their folders are the user's alone, as the state folder is.
  if (auto made = platform::make_private_dir(path->parent_path()); !made) {
    return std::unexpected(PendingError{PendingError::Kind::Write, made.error().message()});
  }
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  // Only the owner may read or write the file.
  const auto written = varkel_base::file::write_atomically(*path, bytes,
                                                           std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_write);
  if (!written) return std::unexpected(PendingError{PendingError::Kind::Write, written.error().message()});
  return text.size();
}

}  // namespace

Json envelope_to_json(const ClientYrsEnvelope& envelope) {
  return Json{{"encoding", envelope.encoding},
              {"protocol_version", envelope.protocol_version},
              {"schema_version", envelope.schema_version},
              {"base_generation", envelope.base_generation},
              {"observed_seq", envelope.observed_seq},
              {"writer_client_id", envelope.writer_client_id},
              {"update_b64", envelope.update_b64}};
}

// Accepts an object with the seven named members or an array of exactly seven values in that
// order. Both forms are first reduced to pointers into the value, so the type checks below are
// written once and no string is copied until all have passed. Extra object members are ignored.
std::optional<ClientYrsEnvelope> envelope_from_json(const Json& value) {
  std::array<const Json*, 7> members{};
  if (value.is_object()) {
    for (std::size_t i = 0; i < members.size(); ++i) {
      const auto it = value.find(kEnvelopeMembers[i]);
      if (it == value.end()) return std::nullopt;
      members[i] = &*it;
    }
  } else if (value.is_array() && value.size() == members.size()) {
    for (std::size_t i = 0; i < members.size(); ++i) members[i] = &value[i];
  } else {
    return std::nullopt;
  }
  // Positions 0 and 6 are the encoding and the update text; the five between them are numbers.
  if (!members[0]->is_string() || !members[6]->is_string()) return std::nullopt;
  const auto protocol = read_int<std::int32_t>(*members[1]);
  const auto schema = read_int<std::int32_t>(*members[2]);
  const auto generation = read_int<std::int64_t>(*members[3]);
  const auto observed = read_int<std::int64_t>(*members[4]);
  const auto writer = read_int<std::uint64_t>(*members[5]);
  // One missing or out-of-range number rejects the whole envelope.
  if (!protocol || !schema || !generation || !observed || !writer) return std::nullopt;
  return ClientYrsEnvelope{members[0]->get<std::string>(), *protocol, *schema, *generation, *observed, *writer,
                           members[6]->get<std::string>()};
}

std::string message(const PendingError& error) {
  switch (error.kind) {
    case PendingError::Kind::NoLocation:
      return "no place for the pending file";
    case PendingError::Kind::TooMany:
      return fmt::format("more than {} pending commits", kMaxPendingCommits);
    case PendingError::Kind::TooLarge:
      return fmt::format("pending commits take more than {} bytes", kMaxPendingBytes);
    case PendingError::Kind::Write:
      return fmt::format("pending file not written: {}", error.detail);
  }
  // Reached only if kind holds a value outside the cases above.
  return "pending file not written";
}

std::string pending_text(std::span<const OutgoingCommit> queue) {
  std::string out = "[";
  for (std::size_t i = 0; i < queue.size(); ++i) {
    if (i > 0) out += ',';
    out += pending_commit_text(queue[i]);
  }
  out += ']';
  return out;
}

PendingEntry pending_entry(OutgoingCommit commit) {
  // The text must be made before the commit is moved into the entry. From then on the two have to
  // agree: a change to the commit alone would not reach the file.
  std::string text = pending_commit_text(commit);
  return PendingEntry{std::move(commit), std::move(text)};
}

// Gives the size of the file without building it. Two entries of 10 and 20 bytes take 2 + 1 + 30 =
// 33.
std::size_t pending_bytes(std::span<const PendingEntry> queue) {
  // An empty queue leaves no file, hence 0. Without this test size() - 1 would also wrap around.
  if (queue.empty()) return 0;
  std::size_t bytes = 2 + (queue.size() - 1);  // the brackets and the commas
  for (const auto& entry : queue) bytes += entry.text.size();
  return bytes;
}

std::expected<std::size_t, PendingError> save_pending(const std::optional<std::filesystem::path>& path,
                                                      std::span<const OutgoingCommit> queue) {
  // Only the commits the limits allow are turned into text.
  if (!path || queue.empty() || queue.size() > kMaxPendingCommits) return write_pending_text(path, queue.size(), {});
  std::string text;
  try {
    text = pending_text(queue);
  } catch (const std::exception& error) {  // a payload string that is not UTF-8
    return std::unexpected(PendingError{PendingError::Kind::Write, error.what()});
  }
  return write_pending_text(path, queue.size(), text);
}

std::expected<std::size_t, PendingError> save_pending_entries(const std::optional<std::filesystem::path>& path,
                                                              std::span<const PendingEntry> queue) {
  // These cases are decided by path and count alone, so no text is joined for them.
  if (!path || queue.empty() || queue.size() > kMaxPendingCommits) return write_pending_text(path, queue.size(), {});
  const std::size_t bytes = pending_bytes(queue);
  // The size follows from the stored texts, so a queue that is too large is refused before memory
  // for it is reserved.
  if (bytes > kMaxPendingBytes) return std::unexpected(PendingError{PendingError::Kind::TooLarge, {}});
  std::string text;
  text.reserve(bytes);
  text += '[';
  for (std::size_t i = 0; i < queue.size(); ++i) {
    if (i > 0) text += ',';
    text += queue[i].text;
  }
  text += ']';
  return write_pending_text(path, queue.size(), text);
}

// Elements without a string event_type or without a payload are skipped and the rest keep their
// order. A malformed id or envelope does not drop the commit; it only leaves that member unset.
std::vector<OutgoingCommit> load_pending(const Json& array) {
  std::vector<OutgoingCommit> queue;
  if (!array.is_array()) return queue;
  for (const auto& element : array) {
    if (!element.is_object()) continue;
    const auto type = element.find("event_type");
    const auto payload = element.find("payload");
    if (type == element.end() || !type->is_string() || payload == element.end()) continue;
    OutgoingCommit commit{type->get<std::string>(), std::nullopt, std::nullopt, *payload};
    if (const auto id = element.find("client_event_id"); id != element.end() && id->is_string()) {
      commit.client_event_id = id->get<std::string>();
    }
    if (const auto yrs = element.find("yrs"); yrs != element.end()) commit.yrs = envelope_from_json(*yrs);
    queue.push_back(std::move(commit));
  }
  return queue;
}

// A file that is missing, too large or not valid JSON gives an empty queue, and the caller is not
// told which.
std::vector<OutgoingCommit> read_pending(const std::filesystem::path& path) {
  // A file the writer would never have written is not read whole either.
  const auto bytes = varkel_base::file::read_all(path, kMaxPendingBytes);
  if (!bytes) return {};
  const auto json =
      varkel_base::json::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!json) return {};
  return load_pending(*json);
}

// Adds what the stored record leaves out. The session id is supplied at sending time, so a commit
// saved in one session goes out under the id of the session that sends it.
Json commit_message(const OutgoingCommit& commit, std::string_view session_id) {
  Json message = commit_json(commit);
  message["type"] = "commit";
  message["session_id"] = std::string(session_id);
  return message;
}

// Builds a frame of three parts: the length of the JSON text in four bytes, the text, then the raw
// update. No result means that the commit has no update that decodes or cannot be written as text;
// the caller then falls back to the plain text form.
std::optional<std::vector<std::uint8_t>> binary_commit_frame(const Json& message) {
  if (!message.is_object()) return std::nullopt;
  const auto yrs = message.find("yrs");
  if (yrs == message.end() || !yrs->is_object()) return std::nullopt;
  const auto b64 = yrs->find("update_b64");
  if (b64 == yrs->end() || !b64->is_string() || b64->get_ref<const std::string&>().empty()) return std::nullopt;
  auto update = base64_decode(b64->get_ref<const std::string&>());
  if (!update) return std::nullopt;
  Json copy = message;
  // The update follows as bytes, so its base64 form is blanked in a copy and does not travel
  // twice.
  copy["yrs"]["update_b64"] = "";
  std::string text;
  try {
    text = varkel_base::json::dump(copy);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // The length must fit the four-byte prefix.
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  const auto n = static_cast<std::uint32_t>(text.size());
  std::vector<std::uint8_t> frame;
  frame.reserve(4 + text.size() + update->size());
  // Highest byte first: a text of 300 bytes starts with 00 00 01 2C.
  for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<std::uint8_t>(n >> shift));
  frame.insert(frame.end(), text.begin(), text.end());
  frame.insert(frame.end(), update->begin(), update->end());
  return frame;
}

// Collects the "forward" lists of all actions in all events into one array, in order, and parses
// them together. Events, actions or lists of another shape are passed over in silence.
std::vector<wc::WorldCommand> commands_from_events(std::span<const Json> events) {
  Json forward = Json::array();
  for (const auto& event : events) {
    if (!event.is_object()) continue;
    const auto payload = event.find("payload");
    if (payload == event.end() || !payload->is_object()) continue;
    const auto actions = payload->find("actions");
    if (actions == payload->end() || !actions->is_array()) continue;
    for (const auto& action : *actions) {
      if (!action.is_object()) continue;
      const auto commands = action.find("forward");
      if (commands == action.end() || !commands->is_array()) continue;
      for (const auto& command : *commands) forward.push_back(command);
    }
  }
  auto commands = wc::list_from_json(forward);
  if (!commands) {
    varkel_base::log::logger("varkel_client")
        ->warn("commands_from_events: deserialize failed: {}", varkel_core::tagged_json::to_string(commands.error()));
    // The parse covers the joined array, so a failure gives no commands for the whole batch.
    return {};
  }
  return std::move(*commands);
}

}  // namespace varkel_client::realtime
