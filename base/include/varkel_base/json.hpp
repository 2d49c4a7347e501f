#pragma once
// The project's JSON rules: objects keyed in byte order, strict equality,
// 32-bit floats written widened, and a depth-limited parser for outside text.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace varkel_base::json {

// nlohmann's default object is a std::map<std::string, ...>: keys in byte order.
using Json = nlohmann::json;

// Nesting deeper than this in text from outside is refused.
inline constexpr std::size_t kMaxParseDepth = 128;

// Why text from outside was refused: too deep, or not JSON (the parser's own words, which
// name the place).
struct ParseError {
  std::string message;
  friend bool operator==(const ParseError&, const ParseError&) = default;
};

// Parses text from outside. Never throws.
[[nodiscard]] std::expected<Json, ParseError> parse(std::string_view text, std::size_t max_depth = kMaxParseDepth);

// Exact equality: an integer differs from the same number as a float; a signed and an
// unsigned integer of equal value are equal; a missing key differs from false or null.
[[nodiscard]] bool strict_equal(const Json& a, const Json& b);

// A 32-bit float widened to 64 bits (0.1f -> 0.10000000149011612); a non-finite one is null.
[[nodiscard]] Json from_f32(float value);

// Two 32-bit floats as a list of two, each as from_f32 writes it. Built in place: from braces
// the list would be built and then copied, where every record writes its points so.
[[nodiscard]] Json f32_pair(float first, float second);

// Adds a member to an object whose members are written in ascending key order: each goes in
// at the end, without a search for its place, where a commit writes thousands of records. A
// member out of order still lands in its place, at a search's cost; a key already present
// keeps its value.
void put_in_order(Json::object_t& members, std::string_view key, Json value);

// Reads a JSON number as a 32-bit float. None for non-numbers and for values that are not
// finite once narrowed (1e39 overflows a float).
[[nodiscard]] std::optional<float> to_f32(const Json& value);

// Compact text with keys in byte order (the form every record is written in).
[[nodiscard]] std::string dump(const Json& value);

}  // namespace varkel_base::json
