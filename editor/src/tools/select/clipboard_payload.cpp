/*
 * Turns a clipboard payload into JSON text and reads such text back. Writing builds the object by
 * hand in to_text, with the floats printed separately so that they stay short. Reading accepts an
 * object or a bare array of seven values: read_clipboard_payload collects a pointer to each value
 * in the order of kKeys, and from_values checks and converts them in that same order. The source
 * board lies outside the seven and is read from the object form alone. Failures travel as
 * ClipboardReadError, and the first one found ends the read.
 */
#include <varkel_editor/tools/select/clipboard_payload.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace varkel_editor::tools::select {

namespace {

using ReadKind = ClipboardReadError::Kind;

// The order is part of the format: from_values addresses these keys by index, the array form lists
// its values in the same order, and read_clipboard_payload treats indexes 3 and 4 as optional.
// Moving an entry means changing all three.
constexpr std::array<std::string_view, 7> kKeys = {"schema_version",          "components",
                                                   "source_entities",         "selected_sources",
                                                   "follower_leader_sources", "center",
                                                   "groups"};

// JSON has no NaN or infinity, so both become null, which from_values reads back as NaN. Finite
// values get the shortest text that restores the same float: 0.1f gives 0.1, where widening to
// double first would give 0.10000000149011612.
std::string shortest_f32(float value) {
  if (!std::isfinite(value)) return "null";
  std::array<char, 32> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), ec == std::errc{} ? end : buffer.data());
}

Json id_list(const std::vector<std::uint64_t>& ids) {
  Json out = Json::array();
  for (const std::uint64_t id : ids) out.push_back(id);
  return out;
}

std::unexpected<ClipboardReadError> bad(std::string_view key) {
  return std::unexpected(ClipboardReadError{ReadKind::BadValue, std::string(key)});
}

// One element of the wrong type refuses the whole list, and the error names the key rather than
// the element. An empty array is valid and gives an empty list.
std::expected<std::vector<std::uint64_t>, ClipboardReadError> read_ids(const Json& value, std::string_view key) {
  if (!value.is_array()) return bad(key);
  std::vector<std::uint64_t> out;
  for (const Json& id : value) {
    if (!id.is_number_unsigned()) return bad(key);
    out.push_back(id.get<std::uint64_t>());
  }
  return out;
}

// The seven values in field order, a missing optional list as null. The records are moved out
// of the parsed text: a paste of thousands of elements would otherwise copy each one again.
std::expected<ClipboardPayload, ClipboardReadError> from_values(const std::array<Json*, 7>& values) {
  // Stands in for an absent optional key, so the checks below treat a missing key and an explicit
  // null alike.
  static const Json kNull;
  const auto at = [&](std::size_t i) -> const Json& { return values[i] ? *values[i] : kNull; };
  ClipboardPayload payload;
  const Json& version = at(0);
  // The range is checked at 64 bits before narrowing; 4294967296 would otherwise wrap to version
  // 0.
  if (!version.is_number_unsigned() || version.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    return bad(kKeys[0]);
  }
  payload.schema_version = version.get<std::uint32_t>();
  if (!at(1).is_array()) return bad(kKeys[1]);
  // The check above also proves that values[1] is not a null pointer. The loop goes through that
  // pointer because at() returns a const reference, from which the move iterators would copy.
  for (Json& records : *values[1]) {
    if (!records.is_array()) return bad(kKeys[1]);
    payload.components.emplace_back(std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
  }
  auto sources = read_ids(at(2), kKeys[2]);
  if (!sources) return std::unexpected(sources.error());
  payload.source_entities = std::move(*sources);
  if (!at(3).is_null()) {
    auto selected = read_ids(at(3), kKeys[3]);
    if (!selected) return std::unexpected(selected.error());
    payload.selected_sources = std::move(*selected);
  }
  if (!at(4).is_null()) {
    if (!at(4).is_array()) return bad(kKeys[4]);
    // A null entry keeps its slot as an empty optional, so [7, null] becomes two entries and later
    // positions do not shift.
    for (const Json& leader : at(4)) {
      if (leader.is_null()) {
        payload.follower_leader_sources.emplace_back();
      } else if (leader.is_number_unsigned()) {
        payload.follower_leader_sources.emplace_back(leader.get<std::uint64_t>());
      } else {
        return bad(kKeys[4]);
      }
    }
  }
  const Json& center = at(5);
  if (!center.is_array() || center.size() != 2) return bad(kKeys[5]);
  // Two kinds of missing number are kept apart: null is accepted as NaN, while a value of another
  // type gives nullopt and refuses the payload.
  const auto coordinate = [](const Json& value) -> std::optional<float> {
    if (value.is_null()) return std::numeric_limits<float>::quiet_NaN();
    if (!value.is_number()) return std::nullopt;
    return static_cast<float>(value.get<double>());
  };
  const auto x = coordinate(center[0]);
  const auto y = coordinate(center[1]);
  if (!x || !y) return bad(kKeys[5]);
  payload.center = {*x, *y};
  if (!at(6).is_array()) return bad(kKeys[6]);
  for (const Json& group : at(6)) {
    if (!group.is_array()) return bad(kKeys[6]);
    std::vector<std::size_t> positions;
    for (const Json& position : group) {
      if (!position.is_number_unsigned()) return bad(kKeys[6]);
      positions.push_back(position.get<std::size_t>());
    }
    payload.groups.push_back(std::move(positions));
  }
  return payload;
}

}  // namespace

// The detail holds the parser's message for NotJson and the key for MissingKey and BadValue;
// NotPayload does not use it.
std::string to_string(const ClipboardReadError& error) {
  switch (error.kind) {
    case ReadKind::NotJson:
      return fmt::format("not JSON: {}", error.detail);
    case ReadKind::NotPayload:
      return "expected an object or an array of seven values";
    case ReadKind::MissingKey:
      return fmt::format("missing key \"{}\"", error.detail);
    case ReadKind::BadValue:
      return fmt::format("unexpected value for \"{}\"", error.detail);
  }
  return "unreadable payload";
}

std::string to_text(const ClipboardPayload& payload) {
  Json components = Json::array();
  for (const auto& records : payload.components) components.push_back(Json(records));
  Json leaders = Json::array();
  for (const auto& leader : payload.follower_leader_sources) leaders.push_back(leader ? Json(*leader) : Json(nullptr));
  Json groups = Json::array();
  for (const auto& group : payload.groups) groups.push_back(Json(group));
  // The fragment carries its own leading comma, so an absent board adds nothing to the text. The
  // dump supplies the quotes and escapes.
  const std::string source_board =
      payload.source_board ? fmt::format(R"(,"source_board":{})", varkel_base::json::dump(Json(*payload.source_board)))
                           : std::string();
  // Doubled braces are fmt's escape for one literal brace. The board fragment comes last, directly
  // before the closing brace.
  return fmt::format(
      R"({{"schema_version":{},"components":{},"source_entities":{},"selected_sources":{},)"
      R"("follower_leader_sources":{},"center":[{},{}],"groups":{}{}}})",
      payload.schema_version, varkel_base::json::dump(components), varkel_base::json::dump(id_list(payload.source_entities)),
      varkel_base::json::dump(id_list(payload.selected_sources)), varkel_base::json::dump(leaders),
      shortest_f32(payload.center.x), shortest_f32(payload.center.y), varkel_base::json::dump(groups), source_board);
}

std::expected<ClipboardPayload, ClipboardReadError> read_clipboard_payload(std::string_view text) {
  auto parsed = varkel_base::json::parse(text);
  if (!parsed) return std::unexpected(ClipboardReadError{ReadKind::NotJson, parsed.error().message});
  // These pointers refer into the parsed document, which has to outlive from_values.
  std::array<Json*, 7> values{};
  if (parsed->is_array()) {
    if (parsed->size() != kKeys.size()) return std::unexpected(ClipboardReadError{ReadKind::NotPayload, {}});
    // The array form cannot leave a value out, so an absent optional list is written as null in
    // its place.
    for (std::size_t i = 0; i < kKeys.size(); ++i) values[i] = &(*parsed)[i];
    return from_values(values);
  }
  if (!parsed->is_object()) return std::unexpected(ClipboardReadError{ReadKind::NotPayload, {}});
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    const auto found = parsed->find(kKeys[i]);
    if (found != parsed->end()) {
      values[i] = &*found;
    } else if (i != 3 && i != 4) {
      // An absent required key is reported here, while one present as null passes this loop and
      // fails in from_values as BadValue.
      return std::unexpected(ClipboardReadError{ReadKind::MissingKey, std::string(kKeys[i])});
    }
  }
  auto payload = from_values(values);
  // An error from from_values takes precedence over a bad board. An explicit null board is
  // refused, since it is not a string.
  if (const auto board = parsed->find("source_board"); payload && board != parsed->end()) {
    if (!board->is_string()) return bad("source_board");
    payload->source_board = board->get<std::string>();
  }
  return payload;
}

}  // namespace varkel_editor::tools::select
