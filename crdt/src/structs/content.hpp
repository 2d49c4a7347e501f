#pragma once
// What an item holds, one kind per record: the content kinds of the update format.
#include <bit>
#include <cstdint>
#include <cstring>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <crdt/any.hpp>
#include <crdt/error.hpp>
#include "encoding/lib0.hpp"
#include "encoding/wire.hpp"

namespace crdt {

struct Branch;

// A value read from bytes with no alignment of their own.
template <typename T>
[[nodiscard]] T load(const void* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// A value held in bytes with no alignment of their own, read and written whole. Every kind
// of content keeps its fields this way: content is then aligned to nothing, and all of it
// with its kind packs in 16 bytes of the item's record.
template <typename T>
class Packed {
 public:
  Packed() = default;
  Packed(T value) { *this = value; }  // NOLINT: implicit, as the value it holds
  Packed& operator=(T value) {
    std::memcpy(bytes_, &value, sizeof value);
    return *this;
  }
  operator T() const { return load<T>(bytes_); }  // NOLINT: reads as the value it holds

 private:
  unsigned char bytes_[sizeof(T)] = {};
};

// A value kept on the heap and copied with its holder. Rare or large values held this way
// (formatting marks, embeds, JSON, binary, embedded documents) do not make every item carry
// room for them.
template <typename T>
class OutOfLine {
 public:
  OutOfLine(T value) : value_(new T(std::move(value))) {}  // NOLINT: implicit, as the kind it holds
  OutOfLine(const OutOfLine& other) : value_(new T(*other)) {}
  OutOfLine(OutOfLine&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
  OutOfLine& operator=(const OutOfLine& other) { return *this = OutOfLine(other); }
  OutOfLine& operator=(OutOfLine&& other) noexcept {
    if (this != &other) {
      delete get();
      value_ = std::exchange(other.value_, nullptr);
    }
    return *this;
  }
  ~OutOfLine() { delete get(); }

  [[nodiscard]] const T& operator*() const { return *get(); }
  [[nodiscard]] const T* operator->() const { return get(); }
  [[nodiscard]] T& operator*() { return *get(); }
  [[nodiscard]] T* operator->() { return get(); }

 private:
  [[nodiscard]] T* get() const { return value_; }

  Packed<T*> value_;
};

// Text counted in UTF-16 code units and held as UTF-8, in 13 bytes: a few bytes in place,
// more on the heap with 32-bit counts. A document holds one per run of text, and most runs
// are short and mostly ASCII. The text is always whole characters: where a cut falls
// between the two units of a pair, each side keeps U+FFFD, as the peers do.
class TextUnits {
 public:
  TextUnits() = default;
  TextUnits(std::u16string_view text);  // NOLINT: implicit, as the string it replaces
  TextUnits(const std::u16string& text) : TextUnits(std::u16string_view(text)) {}  // NOLINT: as above
  // Text that is UTF-8, as read from an update.
  [[nodiscard]] static TextUnits from_utf8(std::string_view utf8);
  TextUnits(const TextUnits& other) : TextUnits(join(other.utf8(), {}, other.size_)) {}
  TextUnits(TextUnits&& other) noexcept;
  TextUnits& operator=(const TextUnits& other) { return *this = TextUnits(other); }
  TextUnits& operator=(TextUnits&& other) noexcept;
  ~TextUnits() { release(); }

  // In UTF-16 units.
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] std::string_view utf8() const;
  // The text from the unit at the offset on, as UTF-8.
  [[nodiscard]] std::string utf8_from(std::size_t offset) const;
  void append_to(std::u16string& out) const;

  // The units from the offset on, which leave this text.
  [[nodiscard]] TextUnits cut(std::size_t offset);
  // Grows by a little past the size instead of doubling: runs stop growing soon.
  void append(const TextUnits& more);

 private:
  static constexpr std::size_t kInPlace = 8;
  // The in-place length of text on the heap, whose counts lead its room.
  static constexpr std::uint8_t kOnHeap = 0xff;
  struct HeapHead {
    std::uint32_t bytes;
    std::uint32_t capacity;
  };

  // The text of the two pieces, of the given units, in room of exactly their bytes.
  [[nodiscard]] static TextUnits join(std::string_view first, std::string_view second, std::size_t units);
  [[nodiscard]] bool on_heap() const { return in_place_ == kOnHeap; }
  [[nodiscard]] char* heap() const;
  [[nodiscard]] HeapHead head() const;
  // Where the bytes are.
  [[nodiscard]] char* data();
  void set_bytes(std::size_t bytes);
  // Room of the capacity, in place when it fits, for text of so many bytes: where they go.
  // What it held is left to the caller.
  [[nodiscard]] char* take_room(std::size_t bytes, std::size_t capacity);
  // Moves the first bytes into room of the capacity.
  void reshape(std::size_t bytes, std::size_t capacity);
  void release();

  // The heap's address or the bytes in place.
  char place_[kInPlace] = {};
  Packed<std::uint32_t> size_;
  // The bytes in place, or kOnHeap.
  std::uint8_t in_place_ = 0;
};

// The values of any content in 15 bytes: a single scalar (undefined, null, a boolean or a
// number) or a single string (the commonest map values) in place or, a longer string, in
// room of its length on the heap; a single array, object or unread value from an update in
// its encoding; anything else in an array on the heap.
class AnyValues {
 public:
  AnyValues() = default;
  AnyValues(const AnyValues& other);
  AnyValues(AnyValues&& other) noexcept;
  AnyValues& operator=(const AnyValues& other) { return *this = AnyValues(other); }
  AnyValues& operator=(AnyValues&& other) noexcept;
  ~AnyValues() { release(); }

  [[nodiscard]] std::size_t size() const { return form() == Form::Array ? count() : 1; }
  [[nodiscard]] bool empty() const { return size() == 0; }
  [[nodiscard]] Any operator[](std::size_t index) const;

  void push_back(Any value);
  // A value read from an update: an array or an object alone is kept in its encoding, which
  // reads back as the same value in a fraction of the room its members take; and so is a
  // value not read, whose encoding it is.
  void push_back_read(Any value);
  // Into no values, a plain value (no array, object, bytes or big integer) read from an
  // update as push_back_read keeps it, without building it first; whether it was one. The
  // decoder stays where it was when it was not, or did not read as one.
  [[nodiscard]] bool read_plain(lib0::Decoder& decoder);
  // The same for an array or an object, kept in its encoding as push_back_read keeps it,
  // taken from the update as it stands when writing it again gives the same bytes.
  [[nodiscard]] bool read_encoded(lib0::Decoder& decoder);
  // The values from the offset on, which leave this one.
  [[nodiscard]] AnyValues split(std::size_t offset);
  void append(AnyValues&& more);

 private:
  enum class Form : std::uint8_t { Array, Undefined, Null, Bool, Number, ShortText, LongText, Encoded };
  static constexpr std::size_t kWordBytes = 8;
  static constexpr std::size_t kShortText = 14;
  // The last byte: the form in the low bits, a short text's length above them.
  static constexpr unsigned kFormBits = 3;

  [[nodiscard]] Form form() const { return static_cast<Form>(form_and_length_ & ((1U << kFormBits) - 1)); }
  [[nodiscard]] std::size_t short_length() const { return form_and_length_ >> kFormBits; }
  void set_form(Form form, std::size_t short_length = 0) {
    form_and_length_ = static_cast<std::uint8_t>(static_cast<unsigned>(form) | (short_length << kFormBits));
  }
  // Room for the size: arrays hold a power of two, so that the room needs no field.
  [[nodiscard]] static std::size_t room(std::size_t size) { return size == 0 ? 0 : std::bit_ceil(size); }
  // The first eight bytes: the array's, the long text's or the encoding's address, the
  // number's bits or the boolean; the next four: the array's size or the length of the text
  // or the encoding. A short text takes both and two bytes more.
  [[nodiscard]] std::uint64_t word() const;
  void set_word(std::uint64_t word);
  [[nodiscard]] std::uint32_t count() const;
  void set_count(std::uint32_t count);
  [[nodiscard]] Any* array() const { return reinterpret_cast<Any*>(word()); }
  [[nodiscard]] std::string_view text() const;
  // The long text or the encoding, in room of its length.
  [[nodiscard]] bool has_bytes() const { return form() == Form::LongText || form() == Form::Encoded; }
  void set_bytes(Form form, std::string_view bytes);
  // Turns a single value in place into an array of it, with room for the size.
  void to_array(std::size_t size);
  void reserve(std::size_t size);
  void release();

  char bytes_[kShortText] = {};
  std::uint8_t form_and_length_ = 0;
};

// Deleted content keeps only its length.
struct DeletedContent {
  Packed<std::uint64_t> length;
};
// Legacy JSON content: each element as JSON text (or the literal undefined), kept as
// written so that it is re-encoded unchanged.
struct JsonContent {
  OutOfLine<std::vector<std::string>> texts;
};
struct BinaryContent {
  OutOfLine<Bytes> bytes;
};
// Text counted in UTF-16 code units.
struct StringContent {
  TextUnits text;
};
struct EmbedContent {
  OutOfLine<std::string> json;
};
// A formatting mark: its attribute's key and the JSON text of the value. Most are short
// ("bold" and "true") and a text holds many: both are held in place when they fit, and
// together in one allocation of their length when not.
class FormatContent {
 public:
  FormatContent(std::string_view key, std::string_view json);
  FormatContent(const FormatContent& other) : FormatContent(other.key(), other.json()) {}
  FormatContent(FormatContent&& other) noexcept;
  FormatContent& operator=(const FormatContent& other) { return *this = FormatContent(other); }
  FormatContent& operator=(FormatContent&& other) noexcept;
  ~FormatContent() { release(); }

  [[nodiscard]] std::string_view key() const;
  [[nodiscard]] std::string_view json() const;
  // Whether the mark is held in its own room on the heap.
  [[nodiscard]] bool held_apart() const { return lengths_ == kOnHeap; }
  // Holds the mark of `owner`, a mark held apart that outlives this one, in place of its
  // own copy: a document keeps one of each such mark (BlockArena::format), and a text holds
  // many of few.
  void share(const FormatContent& owner);

 private:
  static constexpr std::size_t kInPlace = 14;
  // The key's length of a mark held on the heap: the two lengths lead its allocation.
  static constexpr std::uint8_t kOnHeap = 0xf;
  // The lengths of a mark held by another.
  static constexpr std::uint8_t kShared = 0xff;

  // What leads a mark's allocation on the heap.
  struct Lengths {
    std::uint32_t key;
    std::uint32_t json;
  };
  [[nodiscard]] const char* heap() const;
  [[nodiscard]] Lengths heap_lengths() const;
  void release();

  // The lengths of a mark in place, four bits each, the key's low.
  [[nodiscard]] std::size_t key_length() const { return lengths_ & 0xf; }
  [[nodiscard]] std::size_t json_length() const { return lengths_ >> 4; }

  char bytes_[kInPlace] = {};
  std::uint8_t lengths_ = 0;
};
// A nested shared type. The branch exists once the item is integrated. The kind and the
// node name (of an XML element, the hook name of an XML hook) share a word: the kind in
// the low bits of the name's address, which is aligned. The branch is held by its number
// among the document's types, read through the chunk of items the content lies in: it is
// only ever read from the content of an integrated item. Once it has its type, the name is
// the document's copy (Branch::node_name), not its own. A copy is the content of a new
// item, whose type is made when that item is integrated: it starts with none.
class TypeContent {
 public:
  explicit TypeContent(wire::TypeRef kind, std::optional<std::string> name = std::nullopt);
  TypeContent(const TypeContent& other);
  TypeContent(TypeContent&& other) noexcept
      : bits_(std::exchange(other.bits_, std::uintptr_t{0})), branch_(other.branch_) {}
  TypeContent& operator=(const TypeContent& other) { return *this = TypeContent(other); }
  TypeContent& operator=(TypeContent&& other) noexcept;
  ~TypeContent();

  [[nodiscard]] wire::TypeRef kind() const { return static_cast<wire::TypeRef>(bits_ & kKindMask); }
  [[nodiscard]] bool has_name() const { return name() != nullptr; }
  [[nodiscard]] std::string_view node_name() const { return has_name() ? std::string_view(*name()) : std::string_view(); }
  // Defined beside Branch, which they need whole.
  [[nodiscard]] Branch* branch() const;
  void set_branch(Branch* branch);

 private:
  static constexpr std::uintptr_t kKindMask = 7;
  static constexpr std::uint32_t kNoBranch = ~std::uint32_t{0};
  static_assert(wire::kTypeRefCount <= kKindMask + 1 && alignof(std::string) > kKindMask);
  [[nodiscard]] const std::string* name() const { return reinterpret_cast<const std::string*>(bits_ & ~kKindMask); }
  [[nodiscard]] bool owns_name() const { return branch_ == kNoBranch; }

  Packed<std::uintptr_t> bits_;
  Packed<std::uint32_t> branch_ = kNoBranch;
};
struct AnyContent {
  AnyValues values;
};
struct DocContent {
  std::string guid;
  Any options;
};

using Content = std::variant<DeletedContent, JsonContent, BinaryContent, StringContent, EmbedContent,
                             FormatContent, TypeContent, AnyContent, OutOfLine<DocContent>>;
static_assert(sizeof(Content) == 16, "content is held by every item");

[[nodiscard]] wire::ContentRef content_ref(const Content& content);
// Length in clock units.
[[nodiscard]] std::uint64_t content_length(const Content& content);
// Whether the content counts towards the length of a sequence. Inline: every walk along a
// list asks it of each item.
[[nodiscard]] inline bool is_countable(const Content& content) {
  return !std::holds_alternative<DeletedContent>(content) && !std::holds_alternative<FormatContent>(content);
}

// Writes the content from the given offset on (offsets only apply to divisible kinds).
void write_content(lib0::Encoder& encoder, const Content& content, std::uint64_t offset);
// Reads into the content in place: decoding builds each item's record where it stays.
[[nodiscard]] std::expected<void, Error> read_content(lib0::Decoder& decoder, wire::ContentRef ref, Content& content);

// Cuts divisible content at the offset: the head stays, the tail is returned. A surrogate
// pair cut in half becomes two U+FFFD, as the peers do.
[[nodiscard]] Content split_content(Content& content, std::uint64_t offset);
// Appends right to left when both are of one kind that joins; false otherwise.
bool merge_content(Content& left, Content& right);

}  // namespace crdt
