#pragma once
// What an item holds, one kind per record: the content kinds of the update format.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <string>
#include <variant>
#include <vector>

#include <crdt/any.hpp>
#include <crdt/error.hpp>
#include "encoding/lib0.hpp"
#include "encoding/wire.hpp"

namespace crdt {

struct Branch;

// A value kept on the heap and copied with its holder. Formatting marks, embedded documents
// and the names of XML nodes are rare and large: held this way, they do not make every item
// carry room for them.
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

 private:
  std::unique_ptr<T> value_;
};

// Deleted content keeps only its length.
struct DeletedContent {
  std::uint64_t length = 0;
};
// Legacy JSON content: each element as JSON text (or the literal undefined), kept as
// written so that it is re-encoded unchanged.
struct JsonContent {
  std::vector<std::string> texts;
};
struct BinaryContent {
  Bytes bytes;
};
// Text counted in UTF-16 code units.
struct StringContent {
  std::u16string text;
};
struct EmbedContent {
  std::string json;
};
struct FormatContent {
  std::string key;
  std::string json;
};
// A nested shared type. The branch exists once the item is integrated.
struct TypeContent {
  wire::TypeRef kind = wire::TypeRef::Map;
  std::optional<OutOfLine<std::string>> name;  // node name of an XML element, hook name of an XML hook
  Branch* branch = nullptr;

  [[nodiscard]] std::string_view node_name() const { return name ? std::string_view(**name) : std::string_view(); }
};
struct AnyContent {
  std::vector<Any> values;
};
struct DocContent {
  std::string guid;
  Any options;
};

using Content = std::variant<DeletedContent, JsonContent, BinaryContent, StringContent, EmbedContent,
                             OutOfLine<FormatContent>, TypeContent, AnyContent, OutOfLine<DocContent>>;

[[nodiscard]] wire::ContentRef content_ref(const Content& content);
// Length in clock units.
[[nodiscard]] std::uint64_t content_length(const Content& content);
// Whether the content counts towards the length of a sequence. Inline: every walk along a
// list asks it of each item.
[[nodiscard]] inline bool is_countable(const Content& content) {
  return !std::holds_alternative<DeletedContent>(content) && !std::holds_alternative<OutOfLine<FormatContent>>(content);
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
