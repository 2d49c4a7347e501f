/*
 * Text from outside passes a bracket scan first and only then reaches nlohmann's parser, whose
 * exceptions become a ParseError. Floats enter a tree through from_f32 and leave it through
 * to_f32, both of which test for finiteness. strict_equal walks two trees in step and recurses
 * into arrays and objects, deciding mixed signed and unsigned integers itself. No state is kept
 * between calls.
 */
#include <varkel_base/json.hpp>

#include <cmath>
#include <optional>

namespace varkel_base::json {

namespace {

// Nesting depth of the deepest array or object, counted outside strings. Stops early
// once the limit is passed so that hostile input costs one linear scan.
bool nesting_within(std::string_view text, std::size_t max_depth) {
  // For [{"a":"]"}] the depth reaches 2: the bracket inside the string is not counted.
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        // The character after a backslash is passed over, so an escaped quote does not end the
        // string.
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > max_depth) return false;
        break;
      case ']':
      case '}':
        // A stray closer must not wrap the unsigned depth to a huge value; refusing such text is
        // left to the parser.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return true;
}

}  // namespace

std::expected<Json, ParseError> parse(std::string_view text, std::size_t max_depth) {
  if (!nesting_within(text, max_depth)) {
    return std::unexpected(ParseError{"JSON nesting exceeds " + std::to_string(max_depth) + " levels"});
  }
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    return std::unexpected(ParseError{e.what()});
  }
}

bool strict_equal(const Json& a, const Json& b) {
  using T = Json::value_t;
  const T ta = a.type();
  const T tb = b.type();
  const bool a_int = ta == T::number_integer || ta == T::number_unsigned;
  const bool b_int = tb == T::number_integer || tb == T::number_unsigned;
  if (a_int && b_int) {
    if (ta == tb) return a == b;
    // One signed, one unsigned: equal only when the signed one is non-negative.
    const auto& s = ta == T::number_integer ? a : b;
    const auto& u = ta == T::number_integer ? b : a;
    const auto sv = s.get<std::int64_t>();
    // The sign is tested before the cast, which would turn -1 into 18446744073709551615 and match
    // that unsigned value.
    return sv >= 0 && static_cast<std::uint64_t>(sv) == u.get<std::uint64_t>();
  }
  if (ta != tb) return false;
  switch (ta) {
    case T::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!strict_equal(a[i], b[i])) return false;
      }
      return true;
    }
    case T::object: {
      if (a.size() != b.size()) return false;
      // Equal sizes keep ib inside b, and sorted keys mean that the first mismatch in step settles
      // the answer.
      auto ib = b.begin();
      for (auto ia = a.begin(); ia != a.end(); ++ia, ++ib) {
        if (ia.key() != ib.key() || !strict_equal(ia.value(), ib.value())) return false;
      }
      return true;
    }
    case T::number_float: {
      // Bitwise-minded: NaN never equals itself, as in every JSON model.
      return a.get<double>() == b.get<double>();
    }
    default: return a == b;
  }
}

Json from_f32(float value) {
  if (!std::isfinite(value)) return nullptr;
  return static_cast<double>(value);
}

Json f32_pair(float first, float second) {
  Json out = Json::array();
  auto& items = out.get_ref<Json::array_t&>();
  items.reserve(2);
  items.push_back(from_f32(first));
  items.push_back(from_f32(second));
  return out;
}

void put_in_order(Json::object_t& members, std::string_view key, Json value) {
  members.emplace_hint(members.end(), key, std::move(value));
}

std::optional<float> to_f32(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  // Integers pass through double as well and may round: 16777217 comes back as 16777216.
  const auto narrowed = static_cast<float>(value.get<double>());
  if (!std::isfinite(narrowed)) return std::nullopt;
  return narrowed;
}

std::string dump(const Json& value) {
  // Invalid UTF-8 inside a string is written as U+FFFD; the default handler would throw.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace varkel_base::json
