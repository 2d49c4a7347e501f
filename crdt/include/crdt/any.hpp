#pragma once
// Plain values stored in the document: undefined, null, booleans, numbers (64-bit floats),
// big integers, strings, byte arrays, arrays and objects; their JSON forms.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include <crdt/error.hpp>

namespace crdt {

struct Undefined {
  bool operator==(const Undefined&) const = default;
};
struct BigInt {
  std::int64_t value = 0;
  bool operator==(const BigInt&) const = default;
};
using Bytes = std::vector<std::uint8_t>;

// A value from outside that is not read here: nested deeper than kMaxAnyDepth (the peers
// read it), or holding a string that is not UTF-8 (the peers refuse its whole update). It
// keeps the bytes it came as, so that it is written back unchanged, and why it is not read
// (Error::NestingTooDeep or Error::InvalidUtf8).
struct UnreadableAny {
  Error reason = Error::NestingTooDeep;
  Bytes encoding;
  bool operator==(const UnreadableAny&) const = default;
};

class Any;
struct AnyMember;
using AnyArray = std::vector<Any>;

// An object whose members keep the order the peers' objects keep: keys that are array
// indices (canonical decimals below 2^32 - 1) first in ascending order, then the others in
// insertion order. A repeated key replaces the value in place. The key "__proto__" is
// dropped, because a peer that reads it sets an object prototype instead of a member.
class AnyObject {
 public:
  // Defined where members are complete (members hold values that hold objects).
  AnyObject();
  AnyObject(const AnyObject&);
  AnyObject(AnyObject&&) noexcept;
  AnyObject& operator=(const AnyObject&);
  AnyObject& operator=(AnyObject&&) noexcept;
  ~AnyObject();
  AnyObject(std::initializer_list<std::pair<std::string, Any>> members);
  // Members as read, in order: normalised in O(n log n) however many there are.
  static AnyObject from_members(std::vector<AnyMember> members);

  void set(std::string key, Any value);
  [[nodiscard]] const Any* find(std::string_view key) const;
  [[nodiscard]] const std::vector<AnyMember>& members() const { return members_; }
  [[nodiscard]] std::size_t size() const;
  bool operator==(const AnyObject& other) const;

 private:
  std::vector<AnyMember> members_;
};

class Any {
 public:
  using Value = std::variant<Undefined, std::nullptr_t, bool, double, BigInt, std::string, Bytes,
                             AnyArray, AnyObject, UnreadableAny>;

  Any() : value_(Undefined{}) {}
  Any(Undefined v) : value_(v) {}
  Any(std::nullptr_t) : value_(nullptr) {}
  Any(bool v) : value_(v) {}
  Any(double v) : value_(v) {}
  Any(int v) : value_(static_cast<double>(v)) {}
  Any(BigInt v) : value_(v) {}
  Any(std::string v) : value_(std::move(v)) {}
  Any(const char* v) : value_(std::string(v)) {}
  Any(Bytes v) : value_(std::move(v)) {}
  Any(AnyArray v) : value_(std::move(v)) {}
  Any(AnyObject v) : value_(std::move(v)) {}
  Any(UnreadableAny v) : value_(std::move(v)) {}

  [[nodiscard]] const Value& value() const { return value_; }
  template <typename T>
  [[nodiscard]] bool is() const {
    return std::holds_alternative<T>(value_);
  }
  template <typename T>
  [[nodiscard]] const T* get_if() const {
    return std::get_if<T>(&value_);
  }
  bool operator==(const Any& other) const { return value_ == other.value_; }

 private:
  Value value_;
};

struct AnyMember {
  std::string key;
  Any value;
  bool operator==(const AnyMember&) const = default;
};

// Values nested deeper than this are not read from outside: they are kept unread.
inline constexpr std::size_t kMaxAnyDepth = 128;

// JSON text as the peers' JSON content carries it, depth-limited. The literal "undefined"
// is not JSON; callers that accept it check for it themselves.
[[nodiscard]] std::expected<Any, Error> parse_json(std::string_view text);

// The JSON view of a value: undefined as null, integral numbers within 2^53 as integers,
// non-finite numbers as null, big integers as integers, byte arrays as arrays of bytes,
// unread values as null.
[[nodiscard]] nlohmann::json to_json(const Any& value);

// JSON text as the peers write embeds and formatting values: members in the object's order,
// numbers in their shortest form, undefined members left out and undefined elsewhere as
// null, non-finite numbers and unread values as null, byte arrays as objects of their
// indices.
[[nodiscard]] std::string stringify(const Any& value);

}  // namespace crdt
