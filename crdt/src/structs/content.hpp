#pragma once
// What an item holds, one kind per record: the content kinds of the update format.
#include <bit>
#include <cstdint>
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

// A value kept on the heap and copied with its holder. Rare or large values held this way
// (formatting marks, embeds, JSON, binary, embedded documents) do not make every item carry
// room for them.
template <typename T>
class OutOfLine {
 public:
  OutOfLine(T value) : value_(std::make_unique<T>(std::move(value))) {}  // NOLINT: implicit, as the kind it holds
  OutOfLine(const OutOfLine& other) : value_(std::make_unique<T>(*other)) {}
  OutOfLine(OutOfLine&&) noexcept = default;
  OutOfLine& operator=(const OutOfLine& other) { return *this = OutOfLine(other); }
  OutOfLine& operator=(OutOfLine&&) noexcept = default;
  ~OutOfLine() = default;

  [[nodiscard]] const T& operator*() const { return *value_; }
  [[nodiscard]] const T* operator->() const { return value_.get(); }
  [[nodiscard]] T& operator*() { return *value_; }
  [[nodiscard]] T* operator->() { return value_.get(); }

 private:
  std::unique_ptr<T> value_;
};

// UTF-16 text in two words: a few units in place, more on the heap with 32-bit counts. A
// document holds one per run of text, and most runs are short.
class TextUnits {
 public:
  TextUnits() = default;
  TextUnits(std::u16string_view text);  // NOLINT: implicit, as the string it replaces
  TextUnits(const std::u16string& text) : TextUnits(std::u16string_view(text)) {}  // NOLINT: as above
  TextUnits(const TextUnits& other) : TextUnits(other.view()) {}
  TextUnits(TextUnits&& other) noexcept;
  TextUnits& operator=(const TextUnits& other) { return *this = TextUnits(other); }
  TextUnits& operator=(TextUnits&& other) noexcept;
  ~TextUnits() { release(); }

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] std::u16string_view view() const { return {data(), size_}; }
  operator std::u16string_view() const { return view(); }  // NOLINT: implicit, as a string's
  [[nodiscard]] char16_t& front() { return data()[0]; }
  [[nodiscard]] char16_t& back() { return data()[size_ - 1]; }

  // Keeps the first size units; room well beyond them is given back.
  void truncate(std::size_t size);
  // Grows by a little past the size instead of doubling: runs stop growing soon.
  void append(std::u16string_view more);

 private:
  static constexpr std::uint32_t kInPlace = 4;

  [[nodiscard]] bool in_place() const { return capacity_ <= kInPlace; }
  [[nodiscard]] const char16_t* data() const { return in_place() ? local_ : heap_; }
  [[nodiscard]] char16_t* data() { return in_place() ? local_ : heap_; }
  // Moves the units into room of the capacity.
  void reshape(std::size_t capacity);
  void release();

  union {
    char16_t* heap_;
    char16_t local_[kInPlace];
  };
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = kInPlace;
};

// The values of any content in two words: a single scalar (undefined, null, a boolean or a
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

  [[nodiscard]] std::size_t size() const { return form_ == Form::Array ? count() : 1; }
  [[nodiscard]] bool empty() const { return size() == 0; }
  [[nodiscard]] Any operator[](std::size_t index) const;

  void push_back(Any value);
  // A value read from an update: an array or an object alone is kept in its encoding, which
  // reads back as the same value in a fraction of the room its members take; and so is a
  // value not read, whose encoding it is.
  void push_back_read(Any value);
  // The values from the offset on, which leave this one.
  [[nodiscard]] AnyValues split(std::size_t offset);
  void append(AnyValues&& more);

 private:
  enum class Form : std::uint8_t { Array, Undefined, Null, Bool, Number, ShortText, LongText, Encoded };
  static constexpr std::size_t kWordBytes = 8;
  static constexpr std::size_t kShortText = 14;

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
  [[nodiscard]] bool has_bytes() const { return form_ == Form::LongText || form_ == Form::Encoded; }
  void set_bytes(Form form, std::string_view bytes);
  // Turns a single value in place into an array of it, with room for the size.
  void to_array(std::size_t size);
  void reserve(std::size_t size);
  void release();

  alignas(std::uint64_t) char bytes_[kShortText] = {};
  std::uint8_t short_length_ = 0;
  Form form_ = Form::Array;
};

// Deleted content keeps only its length.
struct DeletedContent {
  std::uint64_t length = 0;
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

 private:
  static constexpr std::size_t kInPlace = 14;
  // The key's length of a mark held on the heap: the two lengths lead its allocation.
  static constexpr std::uint8_t kOnHeap = 0xff;

  // What leads a mark's allocation on the heap.
  struct Lengths {
    std::uint32_t key;
    std::uint32_t json;
  };
  [[nodiscard]] const char* heap() const;
  [[nodiscard]] Lengths heap_lengths() const;
  void release();

  alignas(const char*) char bytes_[kInPlace] = {};
  std::uint8_t key_length_ = 0;
  std::uint8_t json_length_ = 0;
};
// A nested shared type. The branch exists once the item is integrated. The kind and the
// node name (of an XML element, the hook name of an XML hook) share a word: the kind in
// the low bits of the name's address, which is aligned, so that a type costs its item two
// words.
class TypeContent {
 public:
  explicit TypeContent(wire::TypeRef kind, std::optional<std::string> name = std::nullopt);
  TypeContent(const TypeContent& other);
  TypeContent(TypeContent&& other) noexcept : bits_(std::exchange(other.bits_, 0)), branch(other.branch) {}
  TypeContent& operator=(const TypeContent& other) { return *this = TypeContent(other); }
  TypeContent& operator=(TypeContent&& other) noexcept;
  ~TypeContent();

  [[nodiscard]] wire::TypeRef kind() const { return static_cast<wire::TypeRef>(bits_ & kKindMask); }
  [[nodiscard]] bool has_name() const { return name() != nullptr; }
  [[nodiscard]] std::string_view node_name() const { return has_name() ? std::string_view(*name()) : std::string_view(); }

 private:
  static constexpr std::uintptr_t kKindMask = 7;
  static_assert(wire::kTypeRefCount <= kKindMask + 1 && alignof(std::string) > kKindMask);
  [[nodiscard]] std::string* name() const { return reinterpret_cast<std::string*>(bits_ & ~kKindMask); }

  std::uintptr_t bits_;

 public:
  Branch* branch = nullptr;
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
static_assert(sizeof(Content) <= 24, "content is held by every item");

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
