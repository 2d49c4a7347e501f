/*
 * Converts between structural text blocks and the XML tree that stores them: a fragment of "block"
 * elements, each with string attributes and a single text child. Reading goes from the located
 * content through its children to merged runs of characters with attributes; writing goes from a
 * block to an element, its attributes and then its text. A block without the expected structure is
 * an error, while a missing or unreadable indent counts as 0. Functions that touch the document
 * use the caller's transaction and leave the commit to it.
 */
#include <varkel_core/yrs_map/text/blocks.hpp>

#include <charconv>
#include <utility>

#include <crdt/relative_position.hpp>
#include <crdt/text.hpp>

#include <varkel_base/try.hpp>
#include <varkel_base/utf8.hpp>
#include <varkel_core/yrs_map/mapping.hpp>

namespace varkel_core::yrs_map::text {

namespace {

using Kind = ModelError::Kind;

ModelError unknown(std::string detail) { return ModelError::of(Kind::UnknownStructuralNode, std::move(detail)); }

// The pointer leads into the optional passed in, so that optional has to outlive every use of the
// pointer.
const crdt::Any* plain(const std::optional<crdt::Value>& value) {
  return value ? std::get_if<crdt::Any>(&*value) : nullptr;
}

std::optional<crdt::SharedType> shared(const std::optional<crdt::Value>& value) {
  if (!value) return std::nullopt;
  if (const auto* type = std::get_if<crdt::SharedType>(&*value)) return *type;
  return std::nullopt;
}

// Null, false and undefined formatting stand for no formatting.
bool counts_as_absent(const crdt::Any& value) {
  const bool* flag = value.get_if<bool>();
  return value.is<std::nullptr_t>() || value.is<crdt::Undefined>() || (flag != nullptr && !*flag);
}

bool counts_as_absent(const Json& value) { return value.is_null() || (value.is_boolean() && !value.get<bool>()); }

ModelResult<Json> attributes_to_json(const crdt::Attributes& attributes) {
  Json out = Json::object();
  for (const auto& member : attributes.members()) {
    // Dropped here, so that a chunk with {"bold": false} compares equal to one without formatting
    // and clone_text_runs joins them.
    if (counts_as_absent(member.value)) continue;
    out[member.key] = VARKEL_TRY_WITH(mapping::any_to_json(member.value), ModelError::from);
  }
  return out;
}



// "indent": a decimal number up to 255, else 0; above the limit an error.
ModelResult<std::uint8_t> read_indent(const std::optional<std::string>& text) {
  if (!text || text->empty()) return 0;
  unsigned value = 0;
  const char* end = text->data() + text->size();
  const auto [stop, failure] = std::from_chars(text->data(), end, value);
  // The whole string must be the number: "12x" stops early and gives 0, and so do "-1" and "300".
  // This test comes first, so just values up to 255 reach the limit error.
  if (failure != std::errc{} || stop != end || value > 255) return 0;
  if (value > kMaxIndent) return std::unexpected(ModelError::of(Kind::StructuralTextLimit, "indent"));
  return static_cast<std::uint8_t>(value);
}

std::optional<std::string> compact(const Json& value) {
  try {
    return value.dump();
  } catch (const Json::exception&) {
    return std::nullopt;  // a string that is not UTF-8
  }
}

// Checks from the outside in: shared type, element, node name, kind. The error thus names the
// first thing that does not fit. The indent and the two extra objects may be absent, the text
// child may not.
ModelResult<StructuralBlock> read_block(const crdt::TransactionView& txn, const crdt::Value& child) {
  const auto* type = std::get_if<crdt::SharedType>(&child);
  const auto element = type != nullptr ? type->as_xml_element() : std::nullopt;
  if (!element) return std::unexpected(unknown("non-element block"));
  if (element->node_name() != "block") return std::unexpected(unknown(element->node_name()));
  StructuralBlock block;
  const auto kind = out_string(element->get_attribute(txn, "kind"));
  const auto parsed_kind = kind ? from_attr(*kind) : std::nullopt;
  if (!parsed_kind) return std::unexpected(unknown("block kind"));
  block.kind = *parsed_kind;
  block.indent = VARKEL_TRY(read_indent(out_string(element->get_attribute(txn, "indent"))));
  const crdt::XmlText text = VARKEL_TRY(text_child(txn, *element));
  block.runs = VARKEL_TRY(clone_text_runs(txn, text));
  // An empty text yields no runs, yet a block has at least one; parse_runs keeps the same rule.
  if (block.runs.empty()) block.runs.push_back(TextRun{});
  block.extra = VARKEL_TRY(decode_json_attr(element->get_attribute(txn, "varkel-extra")));
  block.group_extra = VARKEL_TRY(decode_json_attr(element->get_attribute(txn, "varkel-group-extra")));
  return block;
}

}  // namespace

// The inverse of attributes_to_json, with null and false left out again. The first value that
// cannot be converted ends the call with its error.
ModelResult<crdt::Attributes> attributes_to_any(const Json& attributes) {
  crdt::Attributes out;
  for (const auto& [key, value] : attributes.items()) {
    if (counts_as_absent(value)) continue;
    out.set(key, VARKEL_TRY_WITH(mapping::json_to_any(value), ModelError::from));
  }
  return out;
}

// Text positions count UTF-16 units, while the strings here are UTF-8. It looks at lead bytes
// alone and expects valid input: "a" is 1, "é" (C3 A9) is 1, and a four-byte character such as F0
// 9F 98 80 is 2.
std::uint64_t utf16_length(std::string_view text) {
  std::uint64_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;  // a lead byte starts a code point
    if (byte >= 0xF0) ++units;           // beyond the basic plane: a surrogate pair
  }
  return units;
}

std::string_view to_attr(BlockKind kind) {
  switch (kind) {
    case BlockKind::Paragraph: return "paragraph";
    case BlockKind::Bullet: return "bullet";
    case BlockKind::Numbered: return "numbered";
  }
  return "paragraph";
}

// Compares against to_attr, so both directions share one spelling. Matching is exact, and unknown
// text gives nullopt, not the paragraph fallback.
std::optional<BlockKind> from_attr(std::string_view text) {
  for (const auto kind : {BlockKind::Paragraph, BlockKind::Bullet, BlockKind::Numbered}) {
    if (text == to_attr(kind)) return kind;
  }
  return std::nullopt;
}

bool structural_instance(const crdt::TransactionView& txn, const crdt::Map& instance) {
  return out_string(instance.get(txn, "mode")) == "crdt_text";
}

// A missing key, a plain value and a shared type other than a fragment end in the same error.
ModelResult<crdt::XmlFragment> content_ref(const crdt::TransactionView& txn, const crdt::Map& instance) {
  const auto content = shared(instance.get(txn, "content"));
  const auto fragment = content ? content->as_xml_fragment() : std::nullopt;
  if (!fragment) return std::unexpected(ModelError::invalid("crdt_text instance missing XmlFragment content"));
  return *fragment;
}

// Walks from entity to components, instance and content. An entity or instance that is missing or
// not alive gives TextEntityMissing with the entity id; a live instance in another mode gives
// LegacyTextWriterFenced, so a caller can tell the two apart.
ModelResult<ContentLocation> find_content(const crdt::TransactionView& txn, const crdt::Map& entities,
                                          std::uint64_t entity_id, std::string_view component_type) {
  const auto missing = [&] { return std::unexpected(ModelError::of(Kind::TextEntityMissing, std::to_string(entity_id))); };
  const auto is_alive = [&](const crdt::Map& map) {
    const auto alive = map.get(txn, "alive");
    const crdt::Any* flag = plain(alive);
    // A missing alive, or one that is not a bool, counts as dead.
    return flag != nullptr && flag->is<bool>() && *flag->get_if<bool>();
  };
  const auto entity = entities.get_map(txn, std::to_string(entity_id));
  if (!entity || !is_alive(*entity)) return missing();
  const auto components = entity->get_map(txn, "components");
  const auto instance = components ? components->get_map(txn, component_type) : std::nullopt;
  if (!instance || !is_alive(*instance)) return missing();
  if (!structural_instance(txn, *instance)) {
    return std::unexpected(ModelError::of(Kind::LegacyTextWriterFenced));
  }
  return ContentLocation{*instance, VARKEL_TRY(content_ref(txn, *instance))};
}

// No child at the index, or one that is not an element, is an unresolved position. The node name
// is not checked here.
ModelResult<BlockText> block_at(const crdt::TransactionView& txn, const crdt::XmlFragment& content,
                                std::uint32_t index) {
  const auto child = content.get(txn, index);
  const auto type = child ? shared(child) : std::nullopt;
  const auto element = type ? type->as_xml_element() : std::nullopt;
  if (!element) return std::unexpected(ModelError::of(Kind::UnresolvedTextPosition));
  return BlockText{*element, VARKEL_TRY(text_child(txn, *element))};
}

// A block holds exactly one child. The first child is checked before the count, so a wrong first
// child is reported as missing text even when there are several children.
ModelResult<crdt::XmlText> text_child(const crdt::TransactionView& txn, const crdt::XmlElement& block) {
  const auto children = block.children(txn);
  const auto* first = children.empty() ? nullptr : std::get_if<crdt::SharedType>(&children.front());
  const auto text = first != nullptr ? first->as_xml_text() : std::nullopt;
  if (!text) return std::unexpected(ModelError::invalid("block missing XmlText child"));
  if (children.size() > 1) return std::unexpected(ModelError::invalid("block has multiple children"));
  return *text;
}

ModelResult<std::vector<StructuralBlock>> read_blocks(const crdt::TransactionView& txn,
                                                      const crdt::XmlFragment& content) {
  std::vector<StructuralBlock> blocks;
  for (const auto& child : content.children(txn)) blocks.push_back(VARKEL_TRY(read_block(txn, child)));
  if (blocks.empty()) return std::unexpected(ModelError::invalid("content has no blocks"));
  return blocks;
}

// Joins neighbouring chunks with equal attributes: "ab" and "c", both bold, become one run "abc".
// An embed in place of characters is an error.
ModelResult<std::vector<TextRun>> clone_text_runs(const crdt::TransactionView& txn, const crdt::XmlText& text) {
  std::vector<TextRun> runs;
  for (const auto& chunk : text.to_delta(txn)) {
    const auto* characters = std::get_if<std::string>(&chunk.insert);
    if (characters == nullptr) return std::unexpected(unknown("inline embed"));
    Json attributes = VARKEL_TRY(attributes_to_json(chunk.attributes));
    // A formatting item that changes nothing still ends a chunk.
    if (!runs.empty() && varkel_base::json::strict_equal(runs.back().attributes, attributes)) {
      runs.back().text += *characters;
    } else {
      runs.push_back(TextRun{*characters, std::move(attributes)});
    }
  }
  return runs;
}

// Reads what encode_json_attr writes. An absent value means an empty object, and so does one that
// is not a string; text that does not parse to an object is an error.
ModelResult<Json> decode_json_attr(const std::optional<crdt::Value>& value) {
  const auto text = out_string(value);
  if (!text) return Json::object();
  auto parsed = varkel_base::json::parse(*text);
  if (!parsed || !parsed->is_object()) return std::unexpected(ModelError::invalid("invalid extra text attributes"));
  return std::move(*parsed);
}

std::optional<std::string> out_string(const std::optional<crdt::Value>& value) {
  const crdt::Any* any = plain(value);
  const std::string* text = any != nullptr ? any->get_if<std::string>() : nullptr;
  if (text == nullptr) return std::nullopt;
  return *text;
}

// An empty object gives no text, so insert_block_at sets no attribute for it and decode_json_attr
// reads it back as {}.
ModelResult<std::optional<std::string>> encode_json_attr(const Json& object) {
  if (object.empty()) return std::optional<std::string>{};
  auto text = compact(object);
  if (!text) return std::unexpected(ModelError::invalid("cannot encode extra text attributes"));
  return text;
}

// Runs the conversions for their errors and drops the results. It needs no transaction, so a block
// can be refused before the document is touched.
ModelResult<> check_storable(const StructuralBlock& block) {
  for (const TextRun& run : block.runs) VARKEL_TRY(attributes_to_any(run.attributes));
  // The extra keys travel as JSON text, which a reader parses with the document's depth limit.
  for (const Json* extra : {&block.extra, &block.group_extra}) {
    VARKEL_TRY_WITH(mapping::json_to_any(*extra), ModelError::from);
  }
  return {};
}

// Builds from the outside in: the element joins the content first, and its attributes and text are
// then written into it through the same transaction.
ModelResult<BlockText> insert_block_at(crdt::Transaction& txn, crdt::XmlFragment content, std::uint32_t index,
                                       const StructuralBlock& block) {
  auto element = content.insert_element(txn, index, "block");
  if (!element) return std::unexpected(ModelError::of(Kind::UnresolvedTextPosition));
  element->set_attribute(txn, "kind", std::string(to_attr(block.kind)));
  // 0 is left out because read_indent gives 0 for a missing attribute.
  if (block.indent != 0) element->set_attribute(txn, "indent", std::to_string(block.indent));
  if (auto extra = VARKEL_TRY(encode_json_attr(block.extra))) element->set_attribute(txn, "varkel-extra", *extra);
  if (auto group = VARKEL_TRY(encode_json_attr(block.group_extra))) {
    element->set_attribute(txn, "varkel-group-extra", *group);
  }
  auto text = element->insert_text(txn, 0);
  if (!text) return std::unexpected(ModelError::of(Kind::UnresolvedTextPosition));
  VARKEL_TRY(append_runs(txn, *text, block.runs));
  return BlockText{*element, *text};
}

ModelResult<> append_runs(crdt::Transaction& txn, crdt::XmlText text, std::span<const TextRun> runs) {
  VARKEL_TRY(insert_runs(txn, text, text.length(txn), runs));
  return {};
}

ModelResult<std::uint64_t> insert_runs(crdt::Transaction& txn, crdt::XmlText text, std::uint64_t position,
                                       std::span<const TextRun> runs) {
  for (const auto& run : runs) {
    // Converted before the empty check, so bad attributes are an error even on an empty run.
    const crdt::Attributes attributes = VARKEL_TRY(attributes_to_any(run.attributes));
    if (run.text.empty()) continue;
    if (!varkel_base::utf8::is_valid(run.text)) return std::unexpected(ModelError::invalid("text is not valid UTF-8"));
    if (!text.insert(txn, position, run.text, attributes)) {
      return std::unexpected(ModelError::of(Kind::UnresolvedTextPosition));
    }
    // Moves past the run in UTF-16 units: "a" and one surrogate pair inserted at 5 put the next
    // run at 8.
    position += utf16_length(run.text);
  }
  return position;
}

// The index i means the same block in the list, the anchor and the lookup because all three read
// through one transaction. The length comes from the stored text, in the units of its positions.
ModelResult<std::vector<TextBlockSnapshot>> blocks_snapshot(const crdt::TransactionView& txn,
                                                            const crdt::XmlFragment& content) {
  const auto blocks = VARKEL_TRY(read_blocks(txn, content));
  std::vector<TextBlockSnapshot> snapshots;
  snapshots.reserve(blocks.size());
  for (std::uint32_t i = 0; i < blocks.size(); ++i) {
    const auto position = crdt::relative_position_from_index(txn, content, i, 0);
    const auto located = VARKEL_TRY(block_at(txn, content, i));
    snapshots.push_back(TextBlockSnapshot{crdt::encode_relative_position(position), blocks[i],
                                          static_cast<std::uint32_t>(located.text.length(txn))});
  }
  return snapshots;
}

}  // namespace varkel_core::yrs_map::text
