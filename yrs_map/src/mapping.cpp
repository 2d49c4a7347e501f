/*
 * Converts JSON values into the document's own value type and back, failing with a MappingError
 * where the other side has no form for a value. On the way in, json_to_any starts the recursive
 * convert at depth 0; on the way out, any_to_json visits the alternative held and calls itself for
 * nested elements. Both directions hold integers to the same kMaxSafeInteger bound, because plain
 * numbers travel as doubles in the document. A failure in a nested element ends the whole
 * conversion, so no partial container comes back. The text for an error is built separately, by
 * message.
 */
#include <varkel_core/yrs_map/mapping.hpp>

#include <cmath>

#include <fmt/format.h>

#include <varkel_base/overloaded.hpp>
#include <varkel_base/try.hpp>

namespace varkel_core::yrs_map::mapping {

namespace {

MappingError out_of_range(std::string text) { return {MappingError::Kind::IntegerOutOfRange, std::move(text)}; }

// The magnitude of a signed integer without overflowing at the most negative value.
std::uint64_t magnitude(std::int64_t value) {
  // Unsigned subtraction wraps modulo 2^64: -5 casts to 2^64 - 5 and comes back as 5, and the most
  // negative value gives 2^63, which int64_t has no room for.
  return value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

MappingError too_deep() { return {MappingError::Kind::NestingTooDeep, {}}; }

// Containers count from 0 at the top, as the document's decoder counts them.
std::expected<crdt::Any, MappingError> convert(const Json& value, std::size_t depth) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: return crdt::Any{nullptr};
    case Json::value_t::boolean: return crdt::Any{value.get<bool>()};
    case Json::value_t::number_unsigned: {
      const auto u = value.get<std::uint64_t>();
      // The bound is tested before the cast because a double cannot tell all integers apart past
      // 2^53: 2^53 + 1 would silently become 2^53.
      if (u > kMaxSafeInteger) return std::unexpected(out_of_range(std::to_string(u)));
      return crdt::Any{static_cast<double>(u)};
    }
    case Json::value_t::number_integer: {
      const auto i = value.get<std::int64_t>();
      if (magnitude(i) > kMaxSafeInteger) return std::unexpected(out_of_range(std::to_string(i)));
      return crdt::Any{static_cast<double>(i)};
    }
    case Json::value_t::number_float: {
      const auto x = value.get<double>();
      // A Json built in memory can hold NaN or infinity even though JSON text cannot, so the check
      // is needed here. The detail stays empty because message has a fixed text for this kind.
      if (!std::isfinite(x)) return std::unexpected(MappingError{MappingError::Kind::NonFinite, {}});
      return crdt::Any{x};
    }
    case Json::value_t::string: return crdt::Any{value.get<std::string>()};
    case Json::value_t::binary: return crdt::Any{crdt::Bytes(value.get_binary())};
    case Json::value_t::array: {
      // depth is the number of containers around this one, so the outermost array passes with 0
      // and one at depth kMaxAnyDepth fails. Scalars are not tested and may sit inside the deepest
      // container allowed. The test also bounds the recursion.
      if (depth >= crdt::kMaxAnyDepth) return std::unexpected(too_deep());
      crdt::AnyArray out;
      out.reserve(value.size());
      for (const Json& element : value) {
        out.push_back(VARKEL_TRY(convert(element, depth + 1)));
      }
      return crdt::Any{std::move(out)};
    }
    case Json::value_t::object: {
      if (depth >= crdt::kMaxAnyDepth) return std::unexpected(too_deep());
      // Objects are keyed in byte order, so entries are visited in ascending key order.
      crdt::AnyObject out;
      for (const auto& [key, entry] : value.items()) {
        out.set(key, VARKEL_TRY(convert(entry, depth + 1)));
      }
      return crdt::Any{std::move(out)};
    }
  }
  // Each value_t enumerator returns inside the switch, so this line serves only a type value
  // outside the enum.
  return crdt::Any{nullptr};
}

}  // namespace

std::string message(const MappingError& error) {
  switch (error.kind) {
    case MappingError::Kind::NonFinite: return "non-finite number (NaN/Inf) has no JSON V1 representation";
    case MappingError::Kind::IntegerOutOfRange:
      return fmt::format("integer {} exceeds the safe f64 range (|v| <= 2^53); needs schema-level string encoding",
                         error.detail);
    case MappingError::Kind::Unrepresentable:
      return fmt::format("a document plain value of this kind has no JSON V1 representation: {}", error.detail);
    case MappingError::Kind::NestingTooDeep:
      return fmt::format("value nests arrays and objects deeper than {} levels, more than the document can carry",
                         crdt::kMaxAnyDepth);
    case MappingError::Kind::Unreadable: return fmt::format("a value in the document cannot be read: {}", error.detail);
  }
  return {};
}

std::expected<crdt::Any, MappingError> json_to_any(const Json& value) { return convert(value, 0); }

std::expected<Json, MappingError> any_to_json(const crdt::Any& value) {
  using Result = std::expected<Json, MappingError>;
  return std::visit(
      varkel_base::Overloaded{
          [](crdt::Undefined) -> Result {
            return std::unexpected(MappingError{MappingError::Kind::Unrepresentable, "Undefined"});
          },
          [](std::nullptr_t) -> Result { return Json(nullptr); },
          [](bool b) -> Result { return Json(b); },
          [](double x) -> Result {
            if (!std::isfinite(x)) return std::unexpected(MappingError{MappingError::Kind::NonFinite, {}});
            constexpr auto limit = static_cast<double>(kMaxSafeInteger);
            // Whole doubles within the bound become JSON integers, so 3.0 is written as 3, while
            // 2.5 and 1e300 stay floating point. An integer that went in through convert therefore
            // comes back as an integer.
            if (std::trunc(x) == x && std::fabs(x) <= limit) {
              // Negative zero also compares as >= 0, so it is written as plain 0.
              if (x >= 0) return Json(static_cast<std::uint64_t>(x));
              return Json(static_cast<std::int64_t>(x));
            }
            return Json(x);
          },
          [](crdt::BigInt v) -> Result {
            // JSON could hold a larger integer, but convert would refuse it on the way back in.
            if (magnitude(v.value) > kMaxSafeInteger) return std::unexpected(out_of_range(std::to_string(v.value)));
            if (v.value < 0) return Json(v.value);
            return Json(static_cast<std::uint64_t>(v.value));
          },
          [](const std::string& s) -> Result { return Json(s); },
          [](const crdt::Bytes&) -> Result {
            return std::unexpected(MappingError{MappingError::Kind::Unrepresentable, "Buffer"});
          },
          [](const crdt::UnreadableAny& unread) -> Result {
            // Any reason other than InvalidUtf8 is reported as nesting that is too deep.
            const std::string why = unread.reason == crdt::Error::InvalidUtf8
                                        ? "it holds a string that is not UTF-8"
                                        : fmt::format("it nests deeper than {} levels", crdt::kMaxAnyDepth);
            return std::unexpected(MappingError{MappingError::Kind::Unreadable, why});
          },
          [](const crdt::AnyArray& array) -> Result {
            Json out = Json::array();
            for (const crdt::Any& element : array) {
              out.push_back(VARKEL_TRY(any_to_json(element)));
            }
            return out;
          },
          [](const crdt::AnyObject& object) -> Result {
            Json out = Json::object();
            for (const auto& member : object.members()) {
              out[member.key] = VARKEL_TRY(any_to_json(member.value));
            }
            return out;
          },
      },
      value.value());
}

}  // namespace varkel_core::yrs_map::mapping
