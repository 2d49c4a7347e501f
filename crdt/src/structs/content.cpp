/*
 * Holds, reads, writes, cuts and joins the content of a document's items. read_content() decodes
 * one content and write_content() encodes it again, from an offset if asked; split_content() and
 * merge_content() divide and join the kinds that have a length. The value classes beneath them
 * keep small data inside the object and move larger data to the heap, with a tag or length byte
 * telling which. Since they copy raw bytes and addresses around, each move must leave its source
 * owning nothing, and each deallocation must work out the size that was allocated.
 */
#include "structs/content.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include <varkel_base/check.hpp>
#include <varkel_base/overloaded.hpp>
#include "encoding/any.hpp"
#include <varkel_base/try.hpp>

namespace crdt {

namespace {

// Formatting values are nearly all a keyword or a string with nothing escaped: those are
// settled without a parse. The text is UTF-8 already, as the decoder reads it.
bool is_plain_json(std::string_view text) {
  if (text == "true" || text == "false" || text == "null") return true;
  // The size test keeps a lone quote from counting as both the opening and the closing one.
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  return std::ranges::none_of(text.substr(1, text.size() - 2), [](char c) {
    // The cast matters where char is signed: bytes of multi-byte characters would be negative
    // there and be taken for control characters.
    return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
  });
}

bool is_json_text(std::string_view text) { return is_plain_json(text) || parse_json(text).has_value(); }

// The room a run of text keeps for the size: a little past it instead of the doubling
// strings do. Items live as long as the document, most stop growing soon, and doubled room
// was half of what the text of an edited document held.
std::size_t with_room(std::size_t size) { return size + std::max<std::size_t>(size / 8, 8); }

// Sizes are stored in 32 bits, so larger ones stop here instead of being silently truncated by the
// cast.
std::uint32_t checked_count(std::size_t size) {
  VARKEL_CHECK(size <= std::numeric_limits<std::uint32_t>::max(), "content of more than 2^32 units");
  return static_cast<std::uint32_t>(size);
}

}  // namespace

TextUnits::TextUnits(std::u16string_view text) : TextUnits(from_utf8(lib0::to_utf8(text))) {}

TextUnits TextUnits::from_utf8(std::string_view utf8) { return join(utf8, {}, lib0::utf16_length(utf8)); }

// Concatenates the two pieces into exactly the room they need. The caller supplies the UTF-16
// length of both together; it is stored unverified, and later cuts rely on it to find their byte.
TextUnits TextUnits::join(std::string_view first, std::string_view second, std::size_t units) {
  TextUnits text;
  text.size_ = checked_count(units);
  const std::size_t bytes = first.size() + second.size();
  char* room = text.take_room(bytes, bytes);
  std::ranges::copy(second, std::ranges::copy(first, room).out);
  return text;
}

// Points this text at room for `capacity` bytes and records `bytes` as its length, but leaves the
// filling to the caller. It overwrites place_ without freeing what that referred to, so a caller
// with earlier bytes or a heap address there must save them first, as reshape() does.
char* TextUnits::take_room(std::size_t bytes, std::size_t capacity) {
  if (capacity <= kInPlace) {
    in_place_ = static_cast<std::uint8_t>(bytes);
    return place_;
  }
  // A heap block starts with its length and capacity, and the text follows; place_ then holds only
  // the address of the block.
  const HeapHead head{checked_count(bytes), checked_count(capacity)};
  char* room = std::allocator<char>().allocate(sizeof head + capacity);
  std::memcpy(room, &head, sizeof head);
  std::memcpy(place_, &room, sizeof room);
  in_place_ = kOnHeap;
  return room + sizeof head;
}

// The copied bytes are either the text itself or the address of its heap block. Resetting the
// source makes it an empty text in place, so that its release does not free the block now held
// here.
TextUnits::TextUnits(TextUnits&& other) noexcept : size_(other.size_), in_place_(other.in_place_) {
  std::memcpy(place_, other.place_, sizeof place_);
  other.size_ = 0;
  other.in_place_ = 0;
}

TextUnits& TextUnits::operator=(TextUnits&& other) noexcept {
  if (this != &other) {
    // Must come before the construction below, which overwrites the address of the old block.
    release();
    new (this) TextUnits(std::move(other));
  }
  return *this;
}

char* TextUnits::heap() const { return load<char*>(place_); }

TextUnits::HeapHead TextUnits::head() const { return load<HeapHead>(heap()); }

char* TextUnits::data() { return on_heap() ? heap() + sizeof(HeapHead) : place_; }

std::string_view TextUnits::utf8() const {
  if (!on_heap()) return {place_, in_place_};
  return {heap() + sizeof(HeapHead), head().bytes};
}

// Records a new length without moving any bytes; the caller makes sure that it fits the room at
// hand. On the heap the capacity is written back unchanged, because release() needs it to
// deallocate.
void TextUnits::set_bytes(std::size_t bytes) {
  if (!on_heap()) {
    in_place_ = static_cast<std::uint8_t>(bytes);
    return;
  }
  const HeapHead head{checked_count(bytes), this->head().capacity};
  std::memcpy(heap(), &head, sizeof head);
}

void TextUnits::release() {
  // The allocator wants back the very size it was asked for, which is the head plus the capacity
  // and not the bytes in use.
  if (on_heap()) std::allocator<char>().deallocate(heap(), sizeof(HeapHead) + head().capacity);
  size_ = 0;
  in_place_ = 0;
}

namespace {

constexpr std::string_view kReplacement = "\xef\xbf\xbd";

// Where a cut at a UTF-16 offset falls in UTF-8 text: the byte of the first character at or
// after it, or of the character whose pair of units it splits.
struct Cut {
  std::size_t byte = 0;
  bool in_pair = false;
};

// Walks the characters, counting two units for those of four bytes and one for the rest. For "a",
// an emoji and "b", which are 6 bytes and 4 units, offset 3 gives byte 5, while offset 2 falls
// inside the emoji and gives byte 1 with in_pair set. The offset must not exceed `units`, or the
// walk runs past the text.
Cut locate(std::string_view utf8, std::size_t units, std::size_t offset) {
  // Text of single-byte characters alone counts a unit a byte.
  if (utf8.size() == units) return {offset, false};
  std::size_t unit = 0;
  std::size_t i = 0;
  while (unit < offset) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    if (length == 4 && unit + 1 == offset) return {i, true};
    unit += length == 4 ? 2 : 1;
    i += length;
  }
  return {i, false};
}

}  // namespace

std::string TextUnits::utf8_from(std::size_t offset) const {
  const std::string_view all = utf8();
  const Cut at = locate(all, size_, offset);
  if (!at.in_pair) return std::string(all.substr(at.byte));
  // The unit left over from the split pair becomes one U+FFFD, also a single unit, so the result
  // still has size_ - offset units. The 4 skips the whole character.
  return std::string(kReplacement).append(all.substr(at.byte + 4));
}

void TextUnits::append_to(std::u16string& out) const {
  // Kept per thread so that its storage is reused from one call to the next.
  thread_local std::u16string units;
  lib0::to_utf16(utf8(), units);
  out += units;
}

// Moves the first `bytes` bytes into room of the given capacity, in either direction between the
// object and the heap. The old block's address and capacity are read first, since take_room()
// overwrites place_, and the block is freed last, since the bytes are copied out of it.
void TextUnits::reshape(std::size_t bytes, std::size_t capacity) {
  char* const old = on_heap() ? heap() : nullptr;
  const std::size_t old_capacity = on_heap() ? head().capacity : 0;
  // Bytes in place are copied out first: the room's address takes their place.
  char in_place[kInPlace];
  std::memcpy(in_place, place_, sizeof place_);
  const char* kept = old != nullptr ? old + sizeof(HeapHead) : in_place;
  std::memcpy(take_room(bytes, capacity), kept, bytes);
  if (old != nullptr) std::allocator<char>().deallocate(old, sizeof(HeapHead) + old_capacity);
}

// Keeps the first `offset` units here and returns the rest. A cut through a surrogate pair leaves
// U+FFFD on both sides, so the unit counts still add up, but appending the halves again does not
// bring the character back.
TextUnits TextUnits::cut(std::size_t offset) {
  const std::string_view all = utf8();
  const Cut at = locate(all, size_, offset);
  // The tail is built before the head is touched: `all` views the bytes that the replacement below
  // is written over.
  TextUnits tail = at.in_pair ? join(kReplacement, all.substr(at.byte + 4), size_ - offset)
                              : join(all.substr(at.byte), {}, size_ - offset);
  // The head keeps its bytes up to the cut, U+FFFD in place of a pair cut in half (which
  // took four bytes where it takes three).
  std::size_t bytes = at.byte;
  if (at.in_pair) {
    std::memcpy(data() + at.byte, kReplacement.data(), kReplacement.size());
    bytes += kReplacement.size();
  }
  size_ = static_cast<std::uint32_t>(offset);
  // Gives memory back when the head fits in the object or the block is too roomy for it. A head of
  // 80 bytes may keep a capacity of up to 90; at 91 it moves to a block of exactly 80.
  if (on_heap() && (bytes <= kInPlace || head().capacity > with_room(bytes))) {
    reshape(bytes, bytes);
  } else {
    set_bytes(bytes);
  }
  return tail;
}

void TextUnits::append(const TextUnits& more) {
  const std::string_view added = more.utf8();
  const std::size_t had = utf8().size();
  const std::size_t bytes = had + added.size();
  // Only the old bytes are carried over, hence `had` and not `bytes`. The new room leaves an
  // eighth spare but at least 8 bytes: 160 bytes get 180, and 40 get 48.
  if (bytes > (on_heap() ? head().capacity : kInPlace)) reshape(had, with_room(bytes));
  std::ranges::copy(added, data() + had);
  set_bytes(bytes);
  size_ = checked_count(std::size_t{size_} + more.size_);
}

// The word holds a bool, the bits of a double or the address of an array or byte block, depending
// on the form. It is copied in and out, so bytes_ needs no particular alignment.
std::uint64_t AnyValues::word() const {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes_, sizeof word);
  return word;
}

void AnyValues::set_word(std::uint64_t word) { std::memcpy(bytes_, &word, sizeof word); }

std::uint32_t AnyValues::count() const {
  std::uint32_t count = 0;
  std::memcpy(&count, bytes_ + kWordBytes, sizeof count);
  return count;
}

void AnyValues::set_count(std::uint32_t count) { std::memcpy(bytes_ + kWordBytes, &count, sizeof count); }

// The view points into this object or its block, so it lasts only until the values change. Encoded
// values, too, are kept as an address and a count.
std::string_view AnyValues::text() const {
  if (form() == Form::ShortText) return {bytes_, short_length()};
  return {reinterpret_cast<const char*>(word()), count()};
}

// Takes a copy of exactly the given length, which release() later finds again in count(). Whatever
// the word referred to before is not freed, so the values must own nothing when this is called.
void AnyValues::set_bytes(Form form, std::string_view bytes) {
  const std::uint32_t length = checked_count(bytes.size());
  char* copy = std::allocator<char>().allocate(length);
  std::memcpy(copy, bytes.data(), length);
  set_form(form);
  set_word(reinterpret_cast<std::uint64_t>(copy));
  set_count(length);
}

// Copies the raw bytes first, which for arrays and byte blocks brings along the other object's
// address; the branches then replace it with that of a copy made here. The array is allocated with
// room(count()), as release() will assume.
AnyValues::AnyValues(const AnyValues& other) : form_and_length_(other.form_and_length_) {
  std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  if (form() == Form::Array && count() > 0) {
    Any* copy = std::allocator<Any>().allocate(room(count()));
    std::uninitialized_copy_n(other.array(), count(), copy);
    set_word(reinterpret_cast<std::uint64_t>(copy));
  } else if (has_bytes()) {
    set_bytes(form(), other.text());
  }
}

AnyValues::AnyValues(AnyValues&& other) noexcept : form_and_length_(other.form_and_length_) {
  std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  // The address stays behind in the source's word, but an array with a count of 0 owns nothing, so
  // it is neither read nor freed.
  other.set_form(Form::Array);
  other.set_count(0);
}

AnyValues& AnyValues::operator=(AnyValues&& other) noexcept {
  if (this != &other) {
    release();
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    form_and_length_ = other.form_and_length_;
    other.set_form(Form::Array);
    other.set_count(0);
  }
  return *this;
}

// Frees what the form says is owned and returns to the empty state, an array with a count of 0.
// The capacity of an array is not stored but computed as room(count()), so the count must match
// the allocation whenever this runs.
void AnyValues::release() {
  if (form() == Form::Array && count() > 0) {
    std::destroy_n(array(), count());
    std::allocator<Any>().deallocate(array(), room(count()));
  } else if (has_bytes()) {
    std::allocator<char>().deallocate(reinterpret_cast<char*>(word()), count());
  }
  set_word(0);
  set_count(0);
  set_form(Form::Array);
}

// Returns a copy. Forms other than Array hold a single value and ignore the index, so the caller
// has to keep it below size().
Any AnyValues::operator[](std::size_t index) const {
  switch (form()) {
    case Form::Array:
      return array()[index];
    case Form::Undefined:
      return Undefined{};
    case Form::Null:
      return nullptr;
    case Form::Bool:
      return word() != 0;
    case Form::Number:
      return std::bit_cast<double>(word());
    case Form::ShortText:
    case Form::LongText:
      return std::string(text());
    // Decoded anew on each access, so a caller that needs the value repeatedly does better to hold
    // on to the result.
    case Form::Encoded: {
      lib0::Decoder decoder(std::span(reinterpret_cast<const std::uint8_t*>(word()), count()));
      auto value = read_any(decoder);
      VARKEL_CHECK(value.has_value(), "a value kept in its encoding reads back");
      return std::move(*value);
    }
  }
  return Undefined{};
}

// Makes room for `size` values without changing the count. As the capacity is derived from the
// count, the caller has to raise the count to `size` afterwards, as push_back() does; nothing is
// allocated while both sizes share the same room.
void AnyValues::reserve(std::size_t size) {
  VARKEL_CHECK(form() == Form::Array, "only an array grows");
  if (room(size) == room(count())) return;
  Any* grown = std::allocator<Any>().allocate(room(size));
  if (count() > 0) {
    std::uninitialized_move_n(array(), count(), grown);
    std::destroy_n(array(), count());
    std::allocator<Any>().deallocate(array(), room(count()));
  }
  set_word(reinterpret_cast<std::uint64_t>(grown));
}

void AnyValues::to_array(std::size_t size) {
  if (form() == Form::Array) return;
  // Taken out before the release, which frees the text or encoding it is made from.
  Any single = (*this)[0];
  release();
  Any* grown = std::allocator<Any>().allocate(room(size));
  std::construct_at(grown, std::move(single));
  set_word(reinterpret_cast<std::uint64_t>(grown));
  set_count(1);
}

// A first value is stored in a compact form if its kind has one, and a second turns the values
// into an array. Pushing "x" and then 2.0 gives a ShortText first; to_array(2) then puts the
// string in slot 0, the number is constructed in slot 1 and the count becomes 2.
void AnyValues::push_back(Any value) {
  if (size() == 0) {
    const Any::Value& v = value.value();
    if (std::holds_alternative<Undefined>(v)) {
      set_form(Form::Undefined);
    } else if (std::holds_alternative<std::nullptr_t>(v)) {
      set_form(Form::Null);
    } else if (const bool* b = std::get_if<bool>(&v)) {
      set_form(Form::Bool);
      set_word(*b ? 1 : 0);
    } else if (const double* d = std::get_if<double>(&v)) {
      set_form(Form::Number);
      set_word(std::bit_cast<std::uint64_t>(*d));
    } else if (const std::string* s = std::get_if<std::string>(&v)) {
      if (s->size() <= kShortText) {
        set_form(Form::ShortText, s->size());
        std::memcpy(bytes_, s->data(), s->size());
      } else {
        set_bytes(Form::LongText, *s);
      }
    }
    // Still an array here means that no compact form matched, and the value becomes the first
    // element of a real array below.
    if (form() != Form::Array) return;
  }
  const std::size_t size = this->size() + std::size_t{1};
  if (form() != Form::Array) {
    to_array(size);
  } else {
    reserve(size);
  }
  std::construct_at(array() + count(), std::move(value));
  set_count(checked_count(size));
}

// Keeps a lone array, object or unreadable value as its encoding instead of as a tree of values.
// If another value follows, push_back() decodes it again through to_array().
void AnyValues::push_back_read(Any value) {
  if (size() > 0 || !(value.is<AnyArray>() || value.is<AnyObject>() || value.is<UnreadableAny>())) {
    return push_back(std::move(value));
  }
  lib0::Encoder encoder;
  write_any(encoder, value);
  const auto& bytes = encoder.bytes();
  set_bytes(Form::Encoded, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool AnyValues::read_encoded(lib0::Decoder& decoder) {
  VARKEL_CHECK(size() == 0, "an encoded value is read into no values");
  // The tag is read on a copy of the decoder, so a value of another kind is left unread for the
  // caller.
  lib0::Decoder at = decoder;
  const auto read = at.read_u8();
  if (!read || (*read != wire::any_tag::kArray && *read != wire::any_tag::kObject)) return false;
  const auto bytes = read_as_written(decoder);
  if (!bytes) return false;
  set_bytes(Form::Encoded, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  return true;
}

// Stores a lone scalar or string without building an Any. It reads on a copy of the decoder and
// advances the real one only on success; on failure the values are still empty as well, so
// read_content() can try the next way from the same byte.
bool AnyValues::read_plain(lib0::Decoder& decoder) {
  namespace tag = wire::any_tag;
  VARKEL_CHECK(size() == 0, "a plain value is read into no values");
  lib0::Decoder at = decoder;
  const auto read = at.read_u8();
  if (!read) return false;
  const auto number = [&](std::expected<double, Error> value) {
    if (!value) return false;
    set_form(Form::Number);
    set_word(std::bit_cast<std::uint64_t>(*value));
    return true;
  };
  switch (*read) {
    case tag::kUndefined:
      set_form(Form::Undefined);
      break;
    case tag::kNull:
      set_form(Form::Null);
      break;
    case tag::kFalse:
    case tag::kTrue:
      set_form(Form::Bool);
      set_word(*read == tag::kTrue ? 1 : 0);
      break;
    // Integers and 32-bit floats are held as doubles, like the 64-bit ones, so the tag they were
    // read with is not kept.
    case tag::kInteger:
      if (!number(at.read_var_int())) return false;
      break;
    case tag::kFloat32: {
      const auto value = at.read_f32();
      if (!value || !number(static_cast<double>(*value))) return false;
      break;
    }
    case tag::kFloat64:
      if (!number(at.read_f64())) return false;
      break;
    case tag::kString: {
      const auto text = at.read_string_view();
      if (!text) return false;
      if (text->size() <= kShortText) {
        set_form(Form::ShortText, text->size());
        std::memcpy(bytes_, text->data(), text->size());
      } else {
        set_bytes(Form::LongText, *text);
      }
      break;
    }
    default:
      return false;
  }
  decoder = at;
  return true;
}

// Keeps the values before `offset` and returns the others. An offset at or past the end returns
// nothing, and 0 hands over everything.
AnyValues AnyValues::split(std::size_t offset) {
  AnyValues tail;
  if (offset >= size()) return tail;
  if (offset == 0) return std::exchange(*this, AnyValues());
  // Only arrays hold more than one value.
  for (std::size_t i = offset; i < count(); ++i) tail.push_back(std::move(array()[i]));
  // The head is rebuilt by pushing so that a single remaining value regains its compact form: 1,
  // 2, 3 split at 1 leaves a plain Number here and an array of two in the tail.
  AnyValues head;
  for (std::size_t i = 0; i < offset; ++i) head.push_back(std::move(array()[i]));
  *this = std::move(head);
  return tail;
}

void AnyValues::append(AnyValues&& more) {
  for (std::size_t i = 0; i < more.size(); ++i) {
    // Array elements can be moved out, while the other forms have no Any to move and produce one
    // on access.
    push_back(more.form() == Form::Array ? std::move(more.array()[i]) : more[i]);
  }
  more.release();
}

FormatContent::FormatContent(std::string_view key, std::string_view json) {
  if (key.size() + json.size() <= kInPlace) {
    std::memcpy(bytes_, key.data(), key.size());
    std::memcpy(bytes_ + key.size(), json.data(), json.size());
    // The key's length takes the low four bits and the JSON's the high four: 4 bytes of each give
    // 0x44. A key length equal to kOnHeap is reserved to say that bytes_ holds an address.
    lengths_ = static_cast<std::uint8_t>(key.size() | (json.size() << 4));
    return;
  }
  const Lengths lengths{checked_count(key.size()), checked_count(json.size())};
  char* room = std::allocator<char>().allocate(sizeof lengths + key.size() + json.size());
  std::memcpy(room, &lengths, sizeof lengths);
  std::memcpy(room + sizeof lengths, key.data(), key.size());
  std::memcpy(room + sizeof lengths + key.size(), json.data(), json.size());
  std::memcpy(bytes_, &room, sizeof room);
  lengths_ = kOnHeap;
}

// A source with lengths of 0 reads as an empty key and value in place, so it frees nothing. A mark
// that shares another's value goes on sharing it after the move.
FormatContent::FormatContent(FormatContent&& other) noexcept
    : lengths_(std::exchange(other.lengths_, 0)) {
  std::memcpy(bytes_, other.bytes_, sizeof bytes_);
}

FormatContent& FormatContent::operator=(FormatContent&& other) noexcept {
  if (this != &other) {
    release();
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    lengths_ = std::exchange(other.lengths_, 0);
  }
  return *this;
}

const char* FormatContent::heap() const { return load<const char*>(bytes_); }

FormatContent::Lengths FormatContent::heap_lengths() const { return load<Lengths>(heap()); }

std::string_view FormatContent::key() const {
  if (key_length() != kOnHeap) return {bytes_, key_length()};
  return {heap() + sizeof(Lengths), heap_lengths().key};
}

std::string_view FormatContent::json() const {
  if (key_length() != kOnHeap) return {bytes_ + key_length(), json_length()};
  const Lengths lengths = heap_lengths();
  return {heap() + sizeof lengths + lengths.key, lengths.json};
}

// Drops this mark's own copy and borrows the owner's block. The equality check makes the swap
// invisible to readers, but nothing counts the borrowers: the owner's block must outlive them all.
// Moving the owner is fine, because the block keeps its address.
void FormatContent::share(const FormatContent& owner) {
  VARKEL_CHECK(owner.held_apart() && owner.key() == key() && owner.json() == json(), "a mark shares its own value");
  release();
  std::memcpy(bytes_, owner.bytes_, sizeof(const char*));
  lengths_ = kShared;
}

void FormatContent::release() {
  // A borrowed block is merely forgotten. With the lengths at 0 the next test returns before the
  // deallocation, which is left to the owner.
  if (lengths_ == kShared) lengths_ = 0;
  if (key_length() != kOnHeap) return;
  const Lengths lengths = heap_lengths();
  std::allocator<char>().deallocate(const_cast<char*>(heap()), sizeof lengths + lengths.key + lengths.json);
  lengths_ = 0;
}

TypeContent::TypeContent(wire::TypeRef kind, std::optional<std::string> name)
    : bits_(static_cast<std::uintptr_t>(kind)) {
  // The kind shares a word with the address of the name, in the low bits that the string's
  // alignment leaves zero. Kinds must therefore stay below that alignment.
  if (name) bits_ = bits_ | reinterpret_cast<std::uintptr_t>(new std::string(std::move(*name)));
}

// The name is copied into a new string, since two contents must not delete the same one. branch_
// is not carried over, unlike in move assignment.
TypeContent::TypeContent(const TypeContent& other)
    : TypeContent(other.kind(), other.has_name() ? std::optional<std::string>(*other.name()) : std::nullopt) {}

TypeContent& TypeContent::operator=(TypeContent&& other) noexcept {
  if (this != &other) {
    if (owns_name()) delete name();
    // Clearing the source's word takes the name away from it, so that its destructor does not
    // delete the string a second time.
    bits_ = std::exchange(other.bits_, std::uintptr_t{0});
    branch_ = other.branch_;
  }
  return *this;
}

TypeContent::~TypeContent() {
  if (owns_name()) delete name();
}

wire::ContentRef content_ref(const Content& content) {
  using R = wire::ContentRef;
  // Indexed by the alternative's position in Content, so the two orders must be kept in step; an
  // alternative added there needs its entry here at the same place.
  static constexpr R kRefs[] = {R::Deleted, R::Json,   R::Binary, R::String, R::Embed,
                                R::Format,  R::Type,   R::Any,    R::Doc};
  return kRefs[content.index()];
}

// The length bounds the offsets given to write_content() and split_content(). Kinds caught by the
// last case count as one and cannot be divided.
std::uint64_t content_length(const Content& content) {
  return std::visit(varkel_base::Overloaded{
                        [](const DeletedContent& c) -> std::uint64_t { return c.length; },
                        [](const JsonContent& c) -> std::uint64_t { return c.texts->size(); },
                        [](const StringContent& c) -> std::uint64_t { return c.text.size(); },
                        [](const AnyContent& c) -> std::uint64_t { return c.values.size(); },
                        [](const auto&) -> std::uint64_t { return 1; },
                    },
                    content);
}

// Writes what follows the first `offset` units: a deletion of 5 at offset 2 is written as 3. The
// offset must not exceed the length, as the unsigned subtractions would wrap around. Kinds of
// length one ignore it. The content's ref is not written here, though read_content() needs it as
// an argument.
void write_content(lib0::Encoder& encoder, const Content& content, std::uint64_t offset) {
  std::visit(varkel_base::Overloaded{
                 [&](const DeletedContent& c) { encoder.write_var_uint(c.length - offset); },
                 [&](const JsonContent& c) {
                   encoder.write_var_uint(c.texts->size() - offset);
                   for (std::size_t i = offset; i < c.texts->size(); ++i) encoder.write_string((*c.texts)[i]);
                 },
                 [&](const BinaryContent& c) { encoder.write_var_bytes(*c.bytes); },
                 [&](const StringContent& c) {
                   // Whole strings are written straight from the stored bytes, while utf8_from()
                   // has to build a new string.
                   if (offset == 0) {
                     encoder.write_string(c.text.utf8());
                   } else {
                     encoder.write_string(c.text.utf8_from(offset));
                   }
                 },
                 [&](const EmbedContent& c) { encoder.write_string(*c.json); },
                 [&](const FormatContent& c) {
                   encoder.write_string(c.key());
                   encoder.write_string(c.json());
                 },
                 [&](const TypeContent& c) {
                   encoder.write_var_uint(static_cast<std::uint64_t>(c.kind()));
                   // Only these two kinds carry a name in the encoding. read_content() makes the
                   // same test, and the two must change together, or everything after the type is
                   // read from the wrong byte.
                   if (c.kind() == wire::TypeRef::XmlElement || c.kind() == wire::TypeRef::XmlHook) {
                     encoder.write_string(c.node_name());
                   }
                 },
                 [&](const AnyContent& c) {
                   encoder.write_var_uint(c.values.size() - offset);
                   for (std::size_t i = offset; i < c.values.size(); ++i) write_any(encoder, c.values[i]);
                 },
                 [&](const OutOfLine<DocContent>& c) {
                   encoder.write_string(c->guid);
                   write_any(encoder, c->options);
                 },
             },
             content);
}

// Each case assigns `content` only once all its parts have been read and checked, so an error
// leaves it as it was. The decoder may have moved on by then.
std::expected<void, Error> read_content(lib0::Decoder& decoder, wire::ContentRef ref, Content& content) {
  using R = wire::ContentRef;
  switch (ref) {
    case R::Deleted: {
      content = DeletedContent{VARKEL_TRY(decoder.read_var_uint())};
      return {};
    }
    case R::Json: {
      const auto count = VARKEL_TRY(decoder.read_count());
      std::vector<std::string> texts;
      texts.reserve(lib0::reserve_for(count));
      for (std::size_t i = 0; i < count; ++i) {
        auto text = VARKEL_TRY(decoder.read_string());
        // The marker for undefined is let through by comparison, ahead of the JSON test.
        if (text != wire::kJsonUndefined && !is_json_text(text)) {
          return std::unexpected(Error::InvalidJson);
        }
        texts.push_back(std::move(text));
      }
      content = JsonContent{std::move(texts)};
      return {};
    }
    case R::Binary: {
      const auto bytes = VARKEL_TRY(decoder.read_var_bytes());
      content = BinaryContent{Bytes(bytes.begin(), bytes.end())};
      return {};
    }
    case R::String: {
      // Held as read, in exactly the room it needs.
      content = StringContent{TextUnits::from_utf8(VARKEL_TRY(decoder.read_string_view()))};
      return {};
    }
    case R::Embed: {
      auto json = VARKEL_TRY(decoder.read_string());
      if (!is_json_text(json)) return std::unexpected(Error::InvalidJson);
      content = EmbedContent{std::move(json)};
      return {};
    }
    case R::Format: {
      const auto key = VARKEL_TRY(decoder.read_string_view());
      const auto json = VARKEL_TRY(decoder.read_string_view());
      if (!is_json_text(json)) return std::unexpected(Error::InvalidJson);
      content = FormatContent(key, json);
      return {};
    }
    case R::Type: {
      const auto kind = VARKEL_TRY(decoder.read_var_uint());
      // Checked before the cast, because the kind goes into the few low bits that TypeContent has
      // for it.
      if (kind >= wire::kTypeRefCount) return std::unexpected(Error::UnknownTypeRef);
      const auto ref = static_cast<wire::TypeRef>(kind);
      std::optional<std::string> name;
      if (ref == wire::TypeRef::XmlElement || ref == wire::TypeRef::XmlHook) name = VARKEL_TRY(decoder.read_string());
      content = TypeContent(ref, std::move(name));
      return {};
    }
    case R::Any: {
      const auto count = VARKEL_TRY(decoder.read_count());
      AnyContent out;
      // A lone value, the commonest content of a map key, is held as it is read.
      if (count == 1 && (out.values.read_plain(decoder) || out.values.read_encoded(decoder))) {
        content = std::move(out);
        return {};
      }
      for (std::size_t i = 0; i < count; ++i) {
        out.values.push_back_read(VARKEL_TRY(read_any(decoder)));
      }
      content = std::move(out);
      return {};
    }
    case R::Doc: {
      auto guid = VARKEL_TRY(decoder.read_string());
      auto options = VARKEL_TRY(read_any(decoder));
      content = OutOfLine<DocContent>(DocContent{std::move(guid), std::move(options)});
      return {};
    }
    // These refs have no content to hold and are refused like an unknown one.
    case R::Gc:
    case R::Skip:
      break;
  }
  return std::unexpected(Error::UnknownContent);
}


// Leaves the first `offset` units in `content` and returns the rest as content of the same kind.
Content split_content(Content& content, std::uint64_t offset) {
  return std::visit(
      varkel_base::Overloaded{
          [&](DeletedContent& c) -> Content {
            // Computed before the length is overwritten: 5 cut at 2 leaves 2 here and returns 3.
            const DeletedContent right{c.length - offset};
            c.length = offset;
            return right;
          },
          [&](JsonContent& c) -> Content {
            auto& texts = *c.texts;
            JsonContent right{std::vector<std::string>(
                std::make_move_iterator(texts.begin() + static_cast<std::ptrdiff_t>(offset)),
                std::make_move_iterator(texts.end()))};
            // Drops the strings that were just moved from.
            texts.resize(offset);
            return right;
          },
          [&](StringContent& c) -> Content {
            return StringContent{c.text.cut(offset)};
          },
          [&](AnyContent& c) -> Content {
            return AnyContent{c.values.split(offset)};
          },
          // Every other kind has length one and is never cut.
          [](auto&) -> Content { VARKEL_CHECK(false, "only divisible content is cut"); },
      },
      content);
}

// Joins `right` onto the end of `left` if both are of the same divisible kind; otherwise it
// returns false and changes neither. Whether the two belong next to each other is for the caller
// to know. After true, `right` may hold moved-from or leftover values and should only be
// discarded.
bool merge_content(Content& left, Content& right) {
  if (left.index() != right.index()) return false;
  return std::visit(
      varkel_base::Overloaded{
          [&](DeletedContent& l) {
            l.length = l.length + std::get<DeletedContent>(right).length;
            return true;
          },
          [&](JsonContent& l) {
            auto& r = *std::get<JsonContent>(right).texts;
            l.texts->insert(l.texts->end(), std::make_move_iterator(r.begin()), std::make_move_iterator(r.end()));
            return true;
          },
          [&](StringContent& l) {
            l.text.append(std::get<StringContent>(right).text);
            return true;
          },
          [&](AnyContent& l) {
            l.values.append(std::move(std::get<AnyContent>(right).values));
            return true;
          },
          [](auto&) { return false; },
      },
      left);
}

}  // namespace crdt
