/*
 * Translates between the JSON form of text, where lists are nested, and a flat sequence of blocks.
 * Parsing opens a list into one block per item and keeps unknown keys of items and lists aside as
 * extra; projecting groups neighbouring list blocks of one kind and puts those keys back. JSON
 * forms are made comparable by a canonical copy. A parsed text has at least one block, and a
 * parsed block at least one run.
 */
#include <varkel_core/yrs_map/text/legacy_blocks.hpp>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include <varkel_base/try.hpp>

namespace varkel_core::yrs_map::text {

namespace {

using Kind = ModelError::Kind;


Json without(const Json& object, std::initializer_list<std::string_view> keys) {
  Json out = Json::object();
  for (const auto& [key, value] : object.items()) {
    bool skipped = false;
    for (const auto name : keys) skipped = skipped || key == name;
    if (!skipped) out[key] = value;
  }
  return out;
}

// 0 when missing or not a non-negative integer (2.0 included); above the limit an error.
ModelResult<std::uint8_t> indent_level(const Json& item) {
  const auto level = item.find("indentLevel");
  if (level == item.end() || !level->is_number_integer()) return 0;
  // Unsigned numbers are read apart because 2^64-1 taken as signed would be -1 and give 0 instead
  // of the limit error.
  if (level->is_number_unsigned()) {
    const auto value = level->get<std::uint64_t>();
    if (value > kMaxIndent) return std::unexpected(ModelError::of(Kind::StructuralTextLimit, "indent"));
    return static_cast<std::uint8_t>(value);
  }
  // A Json made from an int is signed even when it holds 3, so this path checks the upper limit
  // too.
  const auto value = level->get<std::int64_t>();
  if (value < 0) return 0;
  if (value > kMaxIndent) return std::unexpected(ModelError::of(Kind::StructuralTextLimit, "indent"));
  return static_cast<std::uint8_t>(value);
}

// Appends as it goes; on an error out keeps the items so far, and parse_legacy_blocks then
// discards them.
ModelResult<> parse_list(const Json& list, BlockKind kind, std::vector<StructuralBlock>& out) {
  const auto items = list.find("items");
  if (items == list.end() || !items->is_array()) return std::unexpected(ModelError::invalid("list missing items"));
  bool first = true;
  for (const auto& item : *items) {
    if (!item.is_object()) return std::unexpected(ModelError::invalid("list item must be an object"));
    StructuralBlock block;
    block.kind = kind;
    block.indent = VARKEL_TRY(indent_level(item));
    block.runs = VARKEL_TRY(parse_runs(item));
    block.extra = without(item, {"spans", "text", "indentLevel"});
    // The list's own keys travel on its first item: a numberedList with "start": 3 leaves
    // {"start": 3} there and nothing on the others.
    if (first) block.group_extra = without(list, {"type", "items"});
    first = false;
    out.push_back(std::move(block));
  }
  return {};
}

}  // namespace

// Null, or a value that is not an array, counts as empty text. An object without a string type is
// read as a paragraph, but an unknown type name is an error.
ModelResult<std::vector<StructuralBlock>> parse_legacy_blocks(const Json* blocks) {
  std::vector<StructuralBlock> out;
  if (blocks != nullptr && blocks->is_array()) {
    for (const auto& object : *blocks) {
      if (!object.is_object()) return std::unexpected(ModelError::invalid("text block must be an object"));
      const auto type = object.find("type");
      const std::string name = type != object.end() && type->is_string() ? type->get<std::string>() : "paragraph";
      if (name == "paragraph") {
        StructuralBlock block;
        block.runs = VARKEL_TRY(parse_runs(object));
        block.extra = without(object, {"type", "spans", "text"});
        out.push_back(std::move(block));
      } else if (name == "bulletList" || name == "numberedList") {
        VARKEL_TRY(parse_list(object, name == "bulletList" ? BlockKind::Bullet : BlockKind::Numbered, out));
      } else {
        return std::unexpected(ModelError::of(Kind::UnknownStructuralNode, name));
      }
    }
  }
  if (out.empty()) out.push_back(StructuralBlock{.runs = {TextRun{}}});
  return out;
}

ModelResult<std::vector<TextRun>> parse_runs(const Json& object) {
  std::vector<TextRun> runs;
  const auto spans = object.find("spans");
  const auto text = object.find("text");
  // A spans array wins over text even when it is empty, which then gives one empty run.
  if (spans != object.end() && spans->is_array()) {
    for (const auto& span : *spans) {
      if (!span.is_object()) return std::unexpected(ModelError::invalid("span must be an object"));
      const auto characters = span.find("text");
      // A span without string text becomes an empty run but keeps its attributes.
      runs.push_back(TextRun{characters != span.end() && characters->is_string() ? characters->get<std::string>() : "",
                             without(span, {"text"})});
    }
  } else if (text != object.end() && text->is_string()) {
    runs.push_back(TextRun{text->get<std::string>(), Json::object()});
  }
  if (runs.empty()) runs.push_back(TextRun{});
  return runs;
}

Json project_legacy_blocks(std::span<const StructuralBlock> blocks) {
  Json out = Json::array();
  for (std::size_t i = 0; i < blocks.size();) {
    const StructuralBlock& block = blocks[i];
    if (block.kind == BlockKind::Paragraph) {
      Json paragraph = block.extra;
      // Set after the copy of extra, so these keys win over equal ones in it.
      paragraph["type"] = "paragraph";
      paragraph["spans"] = runs_to_json(block.runs);
      out.push_back(std::move(paragraph));
      ++i;
      continue;
    }
    // The list's keys come from its first block, where parse_list put them.
    Json list = block.group_extra;
    list["type"] = block.kind == BlockKind::Bullet ? "bulletList" : "numberedList";
    Json items = Json::array();
    // Stops at the first block of another kind, which the outer loop takes up next: bullet,
    // bullet, numbered, bullet gives three lists of 2, 1 and 1 items.
    for (; i < blocks.size() && blocks[i].kind == block.kind; ++i) {
      Json item = blocks[i].extra;
      item["spans"] = runs_to_json(blocks[i].runs);
      // 0 is left out, as indent_level reads a missing key as 0.
      if (blocks[i].indent != 0) item["indentLevel"] = static_cast<std::uint64_t>(blocks[i].indent);
      items.push_back(std::move(item));
    }
    list["items"] = std::move(items);
    out.push_back(std::move(list));
  }
  return out;
}

Json runs_to_json(std::span<const TextRun> runs) {
  Json out = Json::array();
  for (const auto& run : runs) {
    Json span = run.attributes.is_object() ? run.attributes : Json::object();
    // The run's own characters, whatever a peer's formatting attribute of that name says.
    span["text"] = run.text;
    out.push_back(std::move(span));
  }
  return out;
}

// Recurses into elements and members. Array order is kept because it carries meaning, so arrays in
// another order stay different.
Json canonical_json(const Json& value) {
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& element : value) out.push_back(canonical_json(element));
    return out;
  }
  if (value.is_object()) {
    Json out = Json::object();  // a map keyed in byte order
    for (const auto& [key, member] : value.items()) out[key] = canonical_json(member);
    return out;
  }
  return value;
}

}  // namespace varkel_core::yrs_map::text
