/*
 * Moves dynamically typed values between memory, the lib0 binary form and JSON. Both readers, the
 * binary one and the JSON event parser, collect an object's members first and hand them to
 * AnyObject::from_members, which settles repeated keys and order. Nesting is bounded while
 * reading; a binary value that nests too deep or holds invalid UTF-8 is kept as its raw bytes,
 * which write_any puts back unchanged. read_as_written is the shortcut beside read_any: it steps
 * over a value whose bytes the writer would reproduce, so its checks mirror write_any and
 * write_number and have to change with them.
 */
#include "encoding/any.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "encoding/wire.hpp"
#include <varkel_base/try.hpp>

namespace crdt {

namespace {

// Neither set nor from_members stores a member under this key, so reading drops it from an object.
constexpr std::string_view kProtoKey = "__proto__";

// The array index a key names, if any: a canonical decimal below 2^32 - 1.
std::optional<std::uint32_t> array_index(std::string_view key) {
  // 2^32 - 1 has ten digits, so a longer key cannot qualify; the bound also keeps the sum below
  // from overflowing.
  if (key.empty() || key.size() > 10) return std::nullopt;
  // "0" is an index, but "07" is not how a number is printed and stays an ordinary key.
  if (key.size() > 1 && key[0] == '0') return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // 4294967294 is the largest index; 4294967295 stays an ordinary key.
  if (value >= 0xffffffffULL) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

AnyObject::AnyObject() = default;
AnyObject::AnyObject(const AnyObject&) = default;
AnyObject::AnyObject(AnyObject&&) noexcept = default;
AnyObject& AnyObject::operator=(const AnyObject&) = default;
AnyObject& AnyObject::operator=(AnyObject&&) noexcept = default;
AnyObject::~AnyObject() = default;

std::size_t AnyObject::size() const { return members_.size(); }

AnyObject::AnyObject(std::initializer_list<std::pair<std::string, Any>> members) {
  for (const auto& [key, value] : members) set(key, value);
}

// Gives the same object as calling set for each member in turn. For example b=1, 10=2, 2=3, b=4
// first become b=4, 10=2, 2=3, and then, with the index keys moved forward, 2=3, 10=2, b=4.
AnyObject AnyObject::from_members(std::vector<AnyMember> members) {
  std::vector<AnyMember> unique;
  unique.reserve(members.size());  // never reallocates: the index below views its keys
  // A later member of a key takes the first one's place. Most objects have a few members,
  // among which a scan finds a repeated key sooner than a hash made for them.
  constexpr std::size_t kScanned = 16;
  std::unordered_map<std::string_view, std::size_t> position;
  if (members.size() > kScanned) position.reserve(members.size());
  const auto earlier = [&](std::string_view key) -> AnyMember* {
    if (members.size() > kScanned) {
      const auto it = position.find(key);
      return it == position.end() ? nullptr : &unique[it->second];
    }
    const auto it = std::ranges::find(unique, key, &AnyMember::key);
    return it == unique.end() ? nullptr : &*it;
  };
  for (auto& member : members) {
    if (member.key == kProtoKey) continue;
    if (AnyMember* first = earlier(member.key)) {
      first->value = std::move(member.value);
      continue;
    }
    unique.push_back(std::move(member));
    // The view is taken from the key where it now lives: a short string keeps its characters
    // inside the object, so a view made before the move would point at the old place.
    if (members.size() > kScanned) position.emplace(unique.back().key, unique.size() - 1);
  }
  // Array-index keys move to the front, ascending; the rest keep their order.
  std::vector<std::pair<std::uint32_t, std::size_t>> indexed;
  for (std::size_t i = 0; i < unique.size(); ++i) {
    if (const auto index = array_index(unique[i].key)) indexed.emplace_back(*index, i);
  }
  AnyObject out;
  if (indexed.empty()) {
    out.members_ = std::move(unique);
    return out;
  }
  // Noted by position before anything moves, because a key that was moved away can no longer be
  // asked whether it is an index.
  std::vector<bool> is_index(unique.size(), false);
  for (const auto& [index, i] : indexed) is_index[i] = true;
  // Sorts by the numeric index, so 2 comes before 10. Ties cannot occur, since the keys are unique
  // and an index has one spelling.
  std::sort(indexed.begin(), indexed.end());
  out.members_.reserve(unique.size());
  for (const auto& [index, i] : indexed) out.members_.push_back(std::move(unique[i]));
  for (std::size_t i = 0; i < unique.size(); ++i) {
    if (!is_index[i]) out.members_.push_back(std::move(unique[i]));
  }
  return out;
}

// Keeps two rules that the rest relies on: a key occurs once, and array-index keys stand first in
// ascending order. A key already present keeps its place and changes its value.
void AnyObject::set(std::string key, Any value) {
  if (key == kProtoKey) return;
  for (auto& member : members_) {
    if (member.key == key) {
      member.value = std::move(value);
      return;
    }
  }
  auto at = members_.end();
  if (const auto index = array_index(key)) {
    // Finds the first member that is an ordinary key or a larger index: among 1, 5, a the key 3
    // goes before 5, and 9 goes before a. An equal index cannot turn up, as the loop above would
    // have replaced it.
    at = std::find_if(members_.begin(), members_.end(), [&](const AnyMember& member) {
      const auto other = array_index(member.key);
      return !other || *other > *index;
    });
  }
  members_.insert(at, AnyMember{std::move(key), std::move(value)});
}

const Any* AnyObject::find(std::string_view key) const {
  for (const auto& member : members_) {
    if (member.key == key) return &member.value;
  }
  return nullptr;
}

// The order of members does not count. Keys are unique within an object, so with equal sizes a
// lookup in one direction is enough.
bool AnyObject::operator==(const AnyObject& other) const {
  if (members_.size() != other.members_.size()) return false;
  return std::all_of(members_.begin(), members_.end(), [&](const AnyMember& member) {
    const Any* theirs = other.find(member.key);
    return theirs != nullptr && *theirs == member.value;
  });
}

namespace {

bool is_exact_float32(double value) {
  // Infinity has a float32 form but would fail the range check below, so it is answered first.
  if (std::isinf(value)) return true;
  // The range is checked before the cast because converting a double outside the range of float is
  // undefined behaviour.
  if (!(std::fabs(value) <= FLT_MAX)) return false;  // NaN lands here too
  return static_cast<double>(static_cast<float>(value)) == value;
}

// The order of the tests picks the form: 3.0 goes out as an integer, 0.5 as a float32, and 0.1,
// which a float32 cannot hold exactly, as a float64. Negative zero counts as an integer and is
// passed on as a double, so its sign still reaches write_var_int.
void write_number(lib0::Encoder& encoder, double value) {
  if (std::isfinite(value) && std::trunc(value) == value &&
      std::fabs(value) <= wire::kMaxTaggedInteger) {
    encoder.write_u8(wire::any_tag::kInteger);
    encoder.write_var_int(value);
  } else if (is_exact_float32(value)) {
    encoder.write_u8(wire::any_tag::kFloat32);
    encoder.write_f32(static_cast<float>(value));
  } else {
    encoder.write_u8(wire::any_tag::kFloat64);
    encoder.write_f64(value);
  }
}

}  // namespace

void write_any(lib0::Encoder& encoder, const Any& value) {
  namespace tag = wire::any_tag;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Undefined>) {
          encoder.write_u8(tag::kUndefined);
        } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
          encoder.write_u8(tag::kNull);
        } else if constexpr (std::is_same_v<T, bool>) {
          encoder.write_u8(v ? tag::kTrue : tag::kFalse);
        } else if constexpr (std::is_same_v<T, double>) {
          write_number(encoder, v);
        } else if constexpr (std::is_same_v<T, BigInt>) {
          encoder.write_u8(tag::kBigInt);
          encoder.write_i64(v.value);
        } else if constexpr (std::is_same_v<T, std::string>) {
          encoder.write_u8(tag::kString);
          encoder.write_string(v);
        } else if constexpr (std::is_same_v<T, Bytes>) {
          encoder.write_u8(tag::kBytes);
          encoder.write_var_bytes(v);
        } else if constexpr (std::is_same_v<T, UnreadableAny>) {
          // The kept bytes begin with the value's own tag, so no tag is written before them.
          encoder.write_raw(v.encoding);
        } else if constexpr (std::is_same_v<T, AnyArray>) {
          encoder.write_u8(tag::kArray);
          encoder.write_var_uint(v.size());
          for (const auto& element : v) write_any(encoder, element);
        } else {
          // Objects are what remains after the branches above; a new alternative of the variant
          // needs its own branch or it ends up here. Members go out in stored order.
          encoder.write_u8(tag::kObject);
          encoder.write_var_uint(v.size());
          for (const auto& member : v.members()) {
            encoder.write_string(member.key);
            write_any(encoder, member.value);
          }
        }
      },
      value.value());
}

namespace {

std::expected<Any, Error> read_value(lib0::Decoder& decoder, std::size_t depth) {
  namespace tag = wire::any_tag;
  // `depth` is the number of containers open around this value: the outermost value has 0, and a
  // scalar may still stand at kMaxAnyDepth where a container may not.
  switch (VARKEL_TRY(decoder.read_u8())) {
    case tag::kUndefined:
      return Any{};
    case tag::kNull:
      return Any{nullptr};
    case tag::kInteger: {
      return Any{VARKEL_TRY(decoder.read_var_int())};
    }
    case tag::kFloat32: {
      return Any{static_cast<double>(VARKEL_TRY(decoder.read_f32()))};
    }
    case tag::kFloat64: {
      return Any{VARKEL_TRY(decoder.read_f64())};
    }
    case tag::kBigInt: {
      return Any{BigInt{VARKEL_TRY(decoder.read_i64())}};
    }
    case tag::kFalse:
      return Any{false};
    case tag::kTrue:
      return Any{true};
    case tag::kString: {
      return Any{VARKEL_TRY(decoder.read_string())};
    }
    case tag::kBytes: {
      auto v = VARKEL_TRY(decoder.read_var_bytes());
      return Any{Bytes(v.begin(), v.end())};
    }
    case tag::kArray: {
      // Checked before the count is read or memory reserved; it also bounds the recursion, and
      // with it the call stack.
      if (depth >= kMaxAnyDepth) return std::unexpected(Error::NestingTooDeep);
      auto count = VARKEL_TRY(decoder.read_count());
      AnyArray array;
      array.reserve(lib0::reserve_for(count));
      for (std::size_t i = 0; i < count; ++i) {
        array.push_back(VARKEL_TRY(read_value(decoder, depth + 1)));
      }
      return Any{std::move(array)};
    }
    case tag::kObject: {
      if (depth >= kMaxAnyDepth) return std::unexpected(Error::NestingTooDeep);
      // A member takes at least two bytes, one for the length of its key and one for the tag of
      // its value.
      auto count = VARKEL_TRY(decoder.read_count(2));
      std::vector<AnyMember> members;
      members.reserve(lib0::reserve_for(count));
      for (std::size_t i = 0; i < count; ++i) {
        auto key = VARKEL_TRY(decoder.read_string());
        auto value = VARKEL_TRY(read_value(decoder, depth + 1));
        members.push_back(AnyMember{std::move(key), std::move(value)});
      }
      // The result can differ from the wire: repeated keys merge, index keys move to the front and
      // "__proto__" disappears.
      return Any{AnyObject::from_members(std::move(members))};
    }
    default:
      return std::unexpected(Error::UnknownAnyTag);
  }
}

// Steps over one value without building it, however deeply it nests: the members still to
// pass at each open level are counted on a stack as deep as the input's own nesting.
std::expected<void, Error> skip_value(lib0::Decoder& decoder) {
  namespace tag = wire::any_tag;
  struct Level {
    std::size_t left;
    bool object;
  };
  // The first pass, with no level open, reads the value itself; each later pass reads one member
  // of the innermost level or closes that level. For [1, [2]] the passes are: open the outer array
  // with 2 left, step over 1, open the inner array with 1 left, step over 2, close the inner
  // array, close the outer one.
  std::vector<Level> levels;
  do {
    if (!levels.empty()) {
      Level& level = levels.back();
      if (level.left == 0) {
        levels.pop_back();
        // In a do-while loop this jumps to the condition, so closing the outermost level ends the
        // loop.
        continue;
      }
      // Counted down before the member is read: a nested container is pushed onto `levels`, which
      // may reallocate and leave `level` dangling.
      --level.left;
      if (level.object) VARKEL_TRY(decoder.read_var_bytes());  // the member's key
    }
    switch (VARKEL_TRY(decoder.read_u8())) {
      case tag::kUndefined:
      case tag::kNull:
      case tag::kFalse:
      case tag::kTrue:
        break;
      case tag::kInteger:
        VARKEL_TRY(decoder.read_var_int());
        break;
      case tag::kFloat32:
        VARKEL_TRY(decoder.read_f32());
        break;
      case tag::kFloat64:
        VARKEL_TRY(decoder.read_f64());
        break;
      case tag::kBigInt:
        VARKEL_TRY(decoder.read_i64());
        break;
      case tag::kString:
      case tag::kBytes:
        // Strings are passed over as plain bytes, without a UTF-8 check, because a string that
        // read_value refused for its encoding has to be skipped here too. The same holds for the
        // keys above.
        VARKEL_TRY(decoder.read_var_bytes());
        break;
      case tag::kArray:
        levels.push_back(Level{VARKEL_TRY(decoder.read_count()), false});
        break;
      case tag::kObject:
        levels.push_back(Level{VARKEL_TRY(decoder.read_count(2)), true});
        break;
      default:
        return std::unexpected(Error::UnknownAnyTag);
    }
  } while (!levels.empty());
  return {};
}

}  // namespace

namespace {

// The bytes read since `start`.
std::span<const std::uint8_t> read_since(const lib0::Decoder& start, const lib0::Decoder& now) {
  // The drop in remaining bytes is the length that was read. `now` has to be a later state of the
  // same decoder as `start`; that is what makes the dereference valid. The copy is advanced so
  // that both arguments stay where they are.
  lib0::Decoder at = start;
  return *at.read_raw(start.remaining() - now.remaining());
}

// A variable-length number is written in the fewest bytes: a longer one ends in a zero group.
bool shortest(std::span<const std::uint8_t> number) { return number.size() == 1 || number.back() != 0; }

// Whether write_number writes the number read under this tag with that tag and those bits.
bool number_as_written(std::uint8_t read_tag, double value) {
  namespace tag = wire::any_tag;
  if (std::isnan(value)) return false;  // a NaN's bits need not be the writer's
  // The same test as the first branch of write_number; if the two drift apart, bytes are taken as
  // unchanged that the writer would write differently.
  const bool integer =
      std::isfinite(value) && std::trunc(value) == value && std::fabs(value) <= wire::kMaxTaggedInteger;
  if (read_tag == tag::kInteger) return integer;
  // A 5.0 under either float tag fails, since it would be written as an integer, and so does 0.5
  // under the float64 tag, since it would be written as a float32.
  return !integer && (read_tag == tag::kFloat32) == is_exact_float32(value);
}

// None when the count does not read or is padded: the bytes 0x85 0x00 read as 5, but the writer
// gives the single byte 0x05.
std::optional<std::uint64_t> count_as_written(lib0::Decoder& decoder, std::size_t min_bytes) {
  const lib0::Decoder start = decoder;
  const auto count = decoder.read_count(min_bytes);
  if (!count || !shortest(read_since(start, decoder))) return std::nullopt;
  return *count;
}

// A string's or a byte array's bytes, after their length in the fewest bytes.
std::optional<std::string_view> bytes_as_written(lib0::Decoder& decoder) {
  const lib0::Decoder start = decoder;
  const auto length = decoder.read_var_uint();
  if (!length || !shortest(read_since(start, decoder))) return std::nullopt;
  const auto bytes = decoder.read_raw(*length);
  if (!bytes) return std::nullopt;
  // The view points into the decoder's input and copies nothing, so it must not outlive those
  // bytes.
  return std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

// Steps over a value that reads (as read_value reads it) and writes back as the same bytes.
// Members that reading drops, merges or moves (a "__proto__" key, a repeated key, an
// array-index key), and an object of more members than are compared one by one, are taken
// for changed.
bool step_as_written(lib0::Decoder& decoder, std::size_t depth) {
  namespace tag = wire::any_tag;
  constexpr std::size_t kComparedMembers = 16;
  const auto read_tag = decoder.read_u8();
  if (!read_tag) return false;
  switch (*read_tag) {
    case tag::kUndefined:
    case tag::kNull:
    case tag::kFalse:
    case tag::kTrue:
      return true;
    case tag::kInteger: {
      const lib0::Decoder start = decoder;
      const auto value = decoder.read_var_int();
      // The shortest form alone is not enough: an integer beyond kMaxTaggedInteger would be
      // written back as a float.
      return value && shortest(read_since(start, decoder)) && number_as_written(*read_tag, *value);
    }
    case tag::kFloat32: {
      const auto value = decoder.read_f32();
      return value && number_as_written(*read_tag, static_cast<double>(*value));
    }
    case tag::kFloat64: {
      const auto value = decoder.read_f64();
      return value && number_as_written(*read_tag, *value);
    }
    case tag::kBigInt:
      // A bigint has a fixed width, so whatever bits are read are written back the same.
      return decoder.read_i64().has_value();
    case tag::kString: {
      const auto text = bytes_as_written(decoder);
      return text && lib0::is_utf8(*text);
    }
    case tag::kBytes:
      return bytes_as_written(decoder).has_value();
    case tag::kArray: {
      // The same limit as in read_value, so that a value accepted here is one that read_value can
      // build.
      if (depth >= kMaxAnyDepth) return false;
      const auto count = count_as_written(decoder, 1);
      if (!count) return false;
      for (std::uint64_t i = 0; i < *count; ++i) {
        if (!step_as_written(decoder, depth + 1)) return false;
      }
      return true;
    }
    case tag::kObject: {
      if (depth >= kMaxAnyDepth) return false;
      const auto count = count_as_written(decoder, 2);
      // The count has to be checked before the loop, as `keys` has room for kComparedMembers
      // entries and no more.
      if (!count || *count > kComparedMembers) return false;
      std::array<std::string_view, kComparedMembers> keys;
      for (std::size_t i = 0; i < *count; ++i) {
        const auto key = bytes_as_written(decoder);
        // The end of the filled part of `keys`; the slots from here on have no key yet and must
        // stay out of the comparison.
        const auto earlier = keys.begin() + static_cast<std::ptrdiff_t>(i);
        if (!key || !lib0::is_utf8(*key) || *key == kProtoKey || array_index(*key) ||
            std::find(keys.begin(), earlier, *key) != earlier) {
          return false;
        }
        keys[i] = *key;
        if (!step_as_written(decoder, depth + 1)) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// Works on a copy and moves the caller's decoder just on success. On none the decoder still stands
// before the value, ready for read_any. The returned bytes are a view of the input.
std::optional<std::span<const std::uint8_t>> read_as_written(lib0::Decoder& decoder) {
  lib0::Decoder ahead = decoder;
  if (!step_as_written(ahead, 0)) return std::nullopt;
  const auto bytes = read_since(decoder, ahead);
  decoder = ahead;
  return bytes;
}

std::expected<Any, Error> read_any(lib0::Decoder& decoder) {
  const lib0::Decoder start = decoder;
  auto value = read_value(decoder, 0);
  // These two errors concern what a value holds, not where it ends, so it can still be stepped
  // over. Other errors go to the caller.
  if (value || (value.error() != Error::NestingTooDeep && value.error() != Error::InvalidUtf8)) return value;
  // Kept as it came, whatever else the update holds stays readable.
  decoder = start;
  // This can still fail, for instance on an unknown tag that lies behind the point where
  // read_value gave up.
  VARKEL_TRY(skip_value(decoder));
  lib0::Decoder taken = start;
  const auto bytes = VARKEL_TRY(taken.read_raw(start.remaining() - decoder.remaining()));
  // One bad string makes the whole outermost value unreadable; its bytes are copied from the tag
  // to the end, together with the reason.
  return Any{UnreadableAny{value.error(), Bytes(bytes.begin(), bytes.end())}};
}

namespace {

// Builds plain values from nlohmann's event parser, refusing deep nesting before it
// allocates for it.
class JsonBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  // Filled when the outermost value is complete, so it stays empty for a text that breaks off
  // inside a container.
  std::optional<Any> result;
  bool too_deep = false;

  bool null() override { return put(Any{nullptr}); }
  bool boolean(bool v) override { return put(Any{v}); }
  // Integers become doubles and beyond 2^53 may be rounded: 9007199254740993 turns into
  // 9007199254740992. Parsing JSON gives no BigInt.
  bool number_integer(number_integer_t v) override { return put(Any{static_cast<double>(v)}); }
  bool number_unsigned(number_unsigned_t v) override { return put(Any{static_cast<double>(v)}); }
  bool number_float(number_float_t v, const string_t&) override { return put(Any{v}); }
  bool string(string_t& v) override { return put(Any{std::move(v)}); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(true); }
  bool key(string_t& k) override {
    // The key waits in its object's frame until put pairs it with a value. A container as the
    // value opens a frame of its own, so the waiting key is not overwritten.
    frames_.back().key = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // One container still open; `object` tells whether `members` and `key` or `array` are in use.
  struct Frame {
    bool object = false;
    AnyArray array;
    std::vector<AnyMember> members;
    std::string key;
  };
  std::vector<Frame> frames_;

  bool open(bool object) {
    if (frames_.size() >= kMaxAnyDepth) {
      // Returning false just stops the parser, as it does for malformed text; the flag lets
      // parse_json tell the two apart.
      too_deep = true;
      return false;
    }
    frames_.push_back(Frame{object, {}, {}, {}});
    return true;
  }
  bool close() {
    // The frame is taken off first, so that put hands the finished container to its parent. In
    // {"a":[1]} the array closes into the object's frame under a; then the object closes with no
    // frame left and becomes the result.
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    return put(frame.object ? Any{AnyObject::from_members(std::move(frame.members))}
                            : Any{std::move(frame.array)});
  }
  bool put(Any value) {
    if (frames_.empty()) {
      result = std::move(value);
    } else if (frames_.back().object) {
      frames_.back().members.push_back(AnyMember{std::move(frames_.back().key), std::move(value)});
    } else {
      frames_.back().array.push_back(std::move(value));
    }
    return true;
  }
};

}  // namespace

std::expected<Any, Error> parse_json(std::string_view text) {
  JsonBuilder builder;
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(text, &builder);
  } catch (const nlohmann::json::exception&) {
    ok = false;
  }
  // Asked before `ok`, which is false in this case as well.
  if (builder.too_deep) return std::unexpected(Error::NestingTooDeep);
  if (!ok || !builder.result) return std::unexpected(Error::InvalidJson);
  return std::move(*builder.result);
}

nlohmann::json to_json(const Any& value) {
  return std::visit(
      [](const auto& v) -> nlohmann::json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Undefined> || std::is_same_v<T, std::nullptr_t> ||
                      std::is_same_v<T, UnreadableAny>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string>) {
          return v;
        } else if constexpr (std::is_same_v<T, double>) {
          if (!std::isfinite(v)) return nullptr;
          // Whole numbers up to 2^53 become JSON integers, so 3.0 shows as 3 and negative zero as
          // 0; larger ones stay doubles.
          if (std::trunc(v) == v && std::fabs(v) <= 9007199254740992.0) {
            return static_cast<std::int64_t>(v);
          }
          return v;
        } else if constexpr (std::is_same_v<T, BigInt>) {
          return v.value;
        } else if constexpr (std::is_same_v<T, Bytes>) {
          return nlohmann::json(v);
        } else if constexpr (std::is_same_v<T, AnyArray>) {
          auto out = nlohmann::json::array();
          for (const auto& element : v) out.push_back(to_json(element));
          return out;
        } else {
          auto out = nlohmann::json::object();
          // nlohmann::json sorts object keys by default, so the stored order is lost here, and an
          // undefined member shows as null. stringify keeps the order and leaves such members out.
          for (const auto& member : v.members()) out[member.key] = to_json(member.value);
          return out;
        }
      },
      value.value());
}

namespace {

// A number as the peers print it: the shortest digits that read back exactly, in plain
// notation for exponents from -7 to 20 and in exponent notation beyond.
void append_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // Negative zero compares equal to 0 and so prints without its sign.
  if (value == 0) {
    out += '0';
    return;
  }
  char buffer[64];
  // Without a precision to_chars gives the shortest digits that read back exactly, such as
  // 1.2345e+03 for 1234.5.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const auto e = text.find('e');
  std::string digits;
  for (const char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  // from_chars does not accept a plus sign, so "e+" is skipped as two characters; of "e-" just the
  // letter is, as the minus belongs to the number.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  const int k = static_cast<int>(digits.size());
  // `n` is where the decimal point falls among the `k` digits. 1234.5 has the digits 12345 and
  // exponent 3, so n is 4 and the point follows the fourth digit.
  const int n = exponent + 1;
  // Whole numbers are filled up with zeros: 1200 has the digits 12 and n = 4, so two zeros follow.
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(n));
    out += '.';
    out.append(digits, static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    // 0.00012 has the digits 12 and n = -3, so three zeros stand between the point and the digits.
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    // The rest takes an exponent, printed without padding: 1e+21 has n = 22, and 1.5e-7 has n =
    // -6.
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += n - 1 < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(n - 1));
  }
}

void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    // Unsigned, because where char is signed the bytes of a multi-byte UTF-8 character are
    // negative and would pass for control characters below. As it is they are copied unchanged.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xf];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void append_json(std::string& out, const Any& value) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Undefined> || std::is_same_v<T, std::nullptr_t> ||
                      std::is_same_v<T, UnreadableAny>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, double>) {
          append_number(out, v);
        } else if constexpr (std::is_same_v<T, BigInt>) {
          // Printed from the 64-bit integer itself, so large values keep all their digits.
          out += std::to_string(v.value);
        } else if constexpr (std::is_same_v<T, std::string>) {
          append_string(out, v);
        } else if constexpr (std::is_same_v<T, Bytes>) {
          out += '{';
          // Bytes print as an object keyed by position: 7 and 9 give {"0":7,"1":9}.
          for (std::size_t i = 0; i < v.size(); ++i) {
            if (i > 0) out += ',';
            out += '"' + std::to_string(i) + "\":" + std::to_string(v[i]);
          }
          out += '}';
        } else if constexpr (std::is_same_v<T, AnyArray>) {
          out += '[';
          for (std::size_t i = 0; i < v.size(); ++i) {
            if (i > 0) out += ',';
            append_json(out, v[i]);
          }
          out += ']';
        } else {
          out += '{';
          // A flag rather than a position decides on the comma, since undefined members are
          // skipped and the first one printed need not be the first one stored.
          bool first = true;
          for (const auto& member : v.members()) {
            if (member.value.template is<Undefined>()) continue;
            if (!first) out += ',';
            first = false;
            append_string(out, member.key);
            out += ':';
            append_json(out, member.value);
          }
          out += '}';
        }
      },
      value.value());
}

}  // namespace

// Compact text without spaces, members in stored order. An undefined value prints as null on its
// own or in an array.
std::string stringify(const Any& value) {
  std::string out;
  append_json(out, value);
  return out;
}

}  // namespace crdt
