#pragma once
// Structural text: a text component's rich text kept as an XML fragment of "block"
// elements, each holding one formatted XML text, so that concurrent edits of one text by
// several users merge character by character.
//
//   <block kind="paragraph|bullet|numbered" indent="1..8"
//          varkel-extra="{json}" varkel-group-extra="{json}">formatted text</block>
//
// "indent" is present only when not 0 and the two extras only when not empty. Formatting
// attribute values of null or false are never stored and read as absent. Positions and
// lengths in a text count UTF-16 code units. Every operation works inside the caller's
// transaction; readers have no side effects.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <crdt/map.hpp>
#include <crdt/transaction.hpp>
#include <crdt/xml.hpp>

#include <varkel_base/json.hpp>
#include <varkel_core/text/structural_block.hpp>
#include <varkel_core/yrs_map/model_error.hpp>

namespace varkel_core::yrs_map::text {

using varkel_base::json::Json;

// The records are the world's; this module reads and writes them in the document.
using varkel_core::text::BlockKind;
using varkel_core::text::StructuralBlock;
using varkel_core::text::TextRun;

// "paragraph", "bullet" or "numbered".
[[nodiscard]] std::string_view to_attr(BlockKind kind);
// Exactly the three texts of to_attr; none for any other.
[[nodiscard]] std::optional<BlockKind> from_attr(std::string_view text);

inline constexpr std::uint8_t kMaxIndent = 8;

// UTF-16 code units of UTF-8 text.
[[nodiscard]] std::uint64_t utf16_length(std::string_view text);

// The instance's "mode" is "crdt_text".
[[nodiscard]] bool structural_instance(const crdt::TransactionView& txn, const crdt::Map& instance);

// The instance's "content" fragment.
[[nodiscard]] ModelResult<crdt::XmlFragment> content_ref(const crdt::TransactionView& txn, const crdt::Map& instance);

struct ContentLocation {
  crdt::Map instance;
  crdt::XmlFragment content;
};

// The live structural instance of the type on the live entity, and its content.
[[nodiscard]] ModelResult<ContentLocation> find_content(const crdt::TransactionView& txn, const crdt::Map& entities,
                                                        std::uint64_t entity_id, std::string_view component_type);

struct BlockText {
  crdt::XmlElement element;
  crdt::XmlText text;
};

// The element at the index (of any tag) and its only child, an XML text.
[[nodiscard]] ModelResult<BlockText> block_at(const crdt::TransactionView& txn, const crdt::XmlFragment& content,
                                              std::uint32_t index);
[[nodiscard]] ModelResult<crdt::XmlText> text_child(const crdt::TransactionView& txn, const crdt::XmlElement& block);

// Every block in order; one bad block fails the whole read.
[[nodiscard]] ModelResult<std::vector<StructuralBlock>> read_blocks(const crdt::TransactionView& txn,
                                                                    const crdt::XmlFragment& content);

// The text's runs, neighbours of equal formatting joined; empty for an empty text.
[[nodiscard]] ModelResult<std::vector<TextRun>> clone_text_runs(const crdt::TransactionView& txn,
                                                                const crdt::XmlText& text);

// Run attributes for the document: values of null or false left out, the others converted.
[[nodiscard]] ModelResult<crdt::Attributes> attributes_to_any(const Json& attributes);
// An extra attribute as a JSON object: empty when absent or not a string.
[[nodiscard]] ModelResult<Json> decode_json_attr(const std::optional<crdt::Value>& value);
[[nodiscard]] std::optional<std::string> out_string(const std::optional<crdt::Value>& value);

// Compact JSON text of the object, none when it is empty.
[[nodiscard]] ModelResult<std::optional<std::string>> encode_json_attr(const Json& object);

// Whether the document can hold what the block would store (its runs' attributes and its
// extra keys), checked before a writer touches the document.
[[nodiscard]] ModelResult<> check_storable(const StructuralBlock& block);

// Inserts the block as a new element at the index (at most the fragment's length). An
// error after the element is inserted leaves it in the transaction.
[[nodiscard]] ModelResult<BlockText> insert_block_at(crdt::Transaction& txn, crdt::XmlFragment content,
                                                     std::uint32_t index, const StructuralBlock& block);

// Appends the runs at the end of the text, each with exactly its own formatting.
[[nodiscard]] ModelResult<> append_runs(crdt::Transaction& txn, crdt::XmlText text, std::span<const TextRun> runs);
// Inserts the runs at the UTF-16 offset, each with exactly its own formatting; returns the
// offset after them.
[[nodiscard]] ModelResult<std::uint64_t> insert_runs(crdt::Transaction& txn, crdt::XmlText text,
                                                     std::uint64_t position, std::span<const TextRun> runs);

// A block as the text authority anchors it: a sticky index of the block's position in the
// fragment (version-1 encoding, associated after), the block, and its text's length.
struct TextBlockSnapshot {
  std::vector<std::uint8_t> anchor;
  StructuralBlock block;
  std::uint32_t length = 0;
};

[[nodiscard]] ModelResult<std::vector<TextBlockSnapshot>> blocks_snapshot(const crdt::TransactionView& txn,
                                                                          const crdt::XmlFragment& content);

}  // namespace varkel_core::yrs_map::text
