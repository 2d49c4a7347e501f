/*
 * Carries out structural text edits on a CRDT document whose content is a sequence of blocks, each
 * with a kind, an optional indent and formatted text. An edit arrives with block indices and
 * offsets, is turned into anchors that outlast concurrent changes, and is resolved back to
 * positions inside the transaction that writes it. Two read-only checks, one on sizes and one on
 * values, are meant to run before the write, because the write itself deletes the selection first
 * and discovers other problems later. Offsets and lengths count UTF-16 units while run text is
 * stored as UTF-8, so slicing a run goes through a conversion.
 */
#include <varkel_core/yrs_map/text_intents.hpp>

#include <algorithm>
#include <charconv>
#include <type_traits>
#include <utility>

#include <varkel_base/try.hpp>
#include <varkel_core/yrs_map/mapping.hpp>

namespace varkel_core::yrs_map::text_intents {

namespace {

using Kind = ModelError::Kind;
using text_anchor::RelativeTextPoint;

ModelError unresolved() { return ModelError::of(Kind::UnresolvedTextPosition); }
ModelError limit(const char* detail) { return ModelError::of(Kind::StructuralTextLimit, detail); }

// Collapses the result of a CRDT call to success or an unresolved position, dropping the library's
// own error and any returned value, so that callers can pass it straight to VARKEL_TRY.
template <class T>
ModelResult<> written(const std::expected<T, crdt::Error>& result) {
  if (!result) return std::unexpected(unresolved());
  return {};
}

// An absent value differs from a present JSON null: clearing a format and setting it to null are
// not the same intent. The presence check comes first, so the dereference happens only when both
// sides hold a value.
bool same_json(const std::optional<Json>& a, const std::optional<Json>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || varkel_base::json::strict_equal(*a, *b);
}

// The overloads from here on are picked by same_intent through the static type of the alternative.
// A field left out of one would let two different intents pass as a repeat of the same request, so
// a new field in an intent has to be added to its overload too.
bool equal_fields(const Anchored::InsertText& a, const Anchored::InsertText& b) {
  return a.new_undo_step == b.new_undo_step && varkel_base::json::strict_equal(a.attributes, b.attributes) &&
         a.selection == b.selection && a.text == b.text;
}
bool equal_fields(const Anchored::SetFormat& a, const Anchored::SetFormat& b) {
  return a.selection == b.selection && a.key == b.key && same_json(a.value, b.value);
}
bool equal_fields(const Anchored::Delete& a, const Anchored::Delete& b) { return a.selection == b.selection; }
bool equal_fields(const Anchored::SplitBlock& a, const Anchored::SplitBlock& b) { return a.selection == b.selection; }
bool equal_fields(const Anchored::MergeBackward& a, const Anchored::MergeBackward& b) { return a.block == b.block; }
bool equal_fields(const Anchored::MergeForward& a, const Anchored::MergeForward& b) { return a.block == b.block; }
// The anchor lists are compared in order, so the same blocks listed in another order make a
// different intent.
bool equal_fields(const Anchored::SetBlockKind& a, const Anchored::SetBlockKind& b) {
  return a.blocks == b.blocks && a.kind == b.kind;
}
bool equal_fields(const Anchored::SetIndent& a, const Anchored::SetIndent& b) {
  return a.blocks == b.blocks && a.indent == b.indent;
}
bool equal_fields(const Anchored::InsertBlocks& a, const Anchored::InsertBlocks& b) {
  return a.selection == b.selection && a.blocks == b.blocks;
}

// Reads leniently: missing text, text that does not start with a digit and numbers too big for
// unsigned all give 0. Parsing stops at the first non-digit, so "3x" gives 3, and "300" is capped
// to 255 to fit the byte.
std::uint8_t read_indent(const std::optional<std::string>& text) {
  unsigned value = 0;
  if (!text || std::from_chars(text->data(), text->data() + text->size(), value).ec != std::errc{}) return 0;
  return static_cast<std::uint8_t>(std::min<unsigned>(value, 255));
}

// The caret's block split at the caret: its runs from there on leave it.
ModelResult<std::vector<TextRun>> cut_tail(crdt::Transaction& txn, crdt::XmlText text, std::uint32_t offset) {
  // The length is taken before the removal and serves both as the slice's end and to size the
  // removed range. The runs are copied out first, since they could not be read after the text is
  // cut.
  const std::uint64_t length = text.length(txn);
  const auto runs = VARKEL_TRY(text::clone_text_runs(txn, text));
  auto tail = VARKEL_TRY(slice_runs(runs, offset, length));
  // With the caret at the end of the block there is nothing to remove, and the tail comes back
  // empty.
  if (offset < length) VARKEL_TRY(written(text.remove_range(txn, offset, length - offset)));
  return tail;
}

// Joins block `next` into block `into` (its predecessor); the caret is where they meet.
ModelResult<LocalTextPoint> join(crdt::Transaction& txn, crdt::XmlFragment content, std::uint32_t into) {
  // The element of `into` survives, so the joined block keeps its kind and indent and those of the
  // removed block are lost. Both blocks must exist; the merge handlers rule out the first and last
  // block before they call.
  auto target = VARKEL_TRY(text::block_at(txn, content, into));
  const auto source = VARKEL_TRY(text::block_at(txn, content, into + 1));
  // Measured before the append, because afterwards the length would point to the end of the joined
  // text instead of the seam.
  const auto length = static_cast<std::uint32_t>(target.text.length(txn));
  const auto runs = VARKEL_TRY(text::clone_text_runs(txn, source.text));
  VARKEL_TRY(text::append_runs(txn, target.text, runs));
  VARKEL_TRY(written(content.remove_range(txn, into + 1, 1)));
  return LocalTextPoint{into, length, 1};
}

// The visitor that performs one intent inside the caller's transaction and returns where the caret
// ends up. It keeps a reference to the transaction, so it must not outlive it. Handlers that take
// a selection to replace begin with cleared(), and the later steps use the caret it returns, since
// the original end of the selection may no longer exist.
struct Effect {
  crdt::Transaction& txn;
  crdt::XmlFragment content;

  ModelResult<std::pair<LocalTextPoint, LocalTextPoint>> range(const RelativeTextSelection& selection) {
    return text_anchor::normalize_range(txn, content, selection);
  }
  // Deletes what is selected and gives the start of the range as the new caret. For a collapsed
  // selection nothing is written and the caret is simply its position.
  ModelResult<LocalTextPoint> cleared(const RelativeTextSelection& selection) {
    const auto [start, end] = VARKEL_TRY(range(selection));
    return delete_range(txn, content, start, end);
  }

  ModelResult<LocalTextPoint> operator()(const Anchored::InsertText& intent) {
    LocalTextPoint caret = VARKEL_TRY(cleared(intent.selection));
    // Conversion can fail after the selection is already deleted, which is why check_intent_values
    // tries the same conversion before the write.
    const auto attributes = VARKEL_TRY(text::attributes_to_any(intent.attributes));
    auto located = VARKEL_TRY(text::block_at(txn, content, caret.block));
    VARKEL_TRY(written(located.text.insert(txn, caret.offset, intent.text, attributes)));
    // Advances by UTF-16 units, not bytes: inserting one emoji outside the basic plane takes four
    // bytes but moves the caret by 2.
    caret.offset += static_cast<std::uint32_t>(text::utf16_length(intent.text));
    return caret;
  }
  ModelResult<LocalTextPoint> operator()(const Anchored::Delete& intent) { return cleared(intent.selection); }
  ModelResult<LocalTextPoint> operator()(const Anchored::SplitBlock& intent) {
    const LocalTextPoint caret = VARKEL_TRY(cleared(intent.selection));
    auto located = VARKEL_TRY(text::block_at(txn, content, caret.block));
    // The new block inherits kind and indent from the block being split, so both are read from the
    // element's attributes. A kind that is absent or unknown stops the split, while an unreadable
    // indent just counts as 0.
    const auto kind_text = text::out_string(located.element.get_attribute(txn, "kind"));
    const auto kind = kind_text ? text::from_attr(*kind_text) : std::nullopt;
    if (!kind) return std::unexpected(ModelError::of(Kind::InvalidStructuralText, "block missing kind"));
    StructuralBlock block;
    block.kind = *kind;
    block.indent = read_indent(text::out_string(located.element.get_attribute(txn, "indent")));
    // Takes the tail out of the old block before the new one is inserted. For "abcd" in block 4
    // with the caret at 1, block 4 keeps "a", block 5 gets "bcd" and the caret goes to {5, 0}.
    block.runs = VARKEL_TRY(cut_tail(txn, located.text, caret.offset));
    VARKEL_TRY(text::insert_block_at(txn, content, caret.block + 1, block));
    return LocalTextPoint{caret.block + 1, 0, 1};
  }
  ModelResult<LocalTextPoint> operator()(const Anchored::MergeBackward& intent) {
    const std::uint32_t block = VARKEL_TRY(text_anchor::resolve_block(txn, content, intent.block));
    // The first block has no predecessor, so nothing is written; this also keeps block - 1 from
    // wrapping around.
    if (block == 0) return LocalTextPoint{0, 0, 1};
    return join(txn, content, block - 1);
  }
  ModelResult<LocalTextPoint> operator()(const Anchored::MergeForward& intent) {
    const std::uint32_t block = VARKEL_TRY(text_anchor::resolve_block(txn, content, intent.block));
    // The last block has nothing after it to pull in, so the document stays as it is and the caret
    // goes to the end of that block.
    if (block + 1 >= content.length(txn)) {
      auto located = VARKEL_TRY(text::block_at(txn, content, block));
      return LocalTextPoint{block, static_cast<std::uint32_t>(located.text.length(txn)), 1};
    }
    return join(txn, content, block);
  }
  ModelResult<LocalTextPoint> operator()(const Anchored::SetBlockKind& intent) {
    return each_block(intent.blocks, [&](crdt::XmlElement& element) {
      element.set_attribute(txn, "kind", std::string(text::to_attr(intent.kind)));
      // Paragraphs carry no indent attribute, so changing a list-like block to a paragraph drops
      // it. Changing back later therefore starts without an indent.
      if (intent.kind == BlockKind::Paragraph) element.remove_attribute(txn, "indent");
    });
  }
  ModelResult<LocalTextPoint> operator()(const Anchored::SetIndent& intent) {
    // Tested before the loop, so a refused indent touches no block. check_intent_limits applies
    // the same bound ahead of the write.
    if (intent.indent > text::kMaxIndent) return std::unexpected(limit("indent"));
    return each_block(intent.blocks, [&](crdt::XmlElement& element) {
      // Zero is stored as the absence of the attribute, which read_indent reads back as 0, so an
      // unindented block has a single form.
      if (intent.indent == 0) {
        element.remove_attribute(txn, "indent");
      } else {
        element.set_attribute(txn, "indent", std::to_string(intent.indent));
      }
    });
  }
  ModelResult<LocalTextPoint> operator()(const Anchored::SetFormat& intent) {
    const auto [start, end] = VARKEL_TRY(range(intent.selection));
    // A missing value is passed on as a null under the key, so the format call still runs over the
    // whole range.
    crdt::Attributes attributes;
    attributes.set(intent.key, intent.value ? VARKEL_TRY_WITH(mapping::json_to_any(*intent.value), ModelError::from)
                                            : crdt::Any{nullptr});
    // Formats block by block, with the outer ones partly covered. From {1, 3} to {3, 2} this
    // covers block 1 from 3 to its end, all of block 2, and block 3 from 0 to 2. Within a single
    // block both bounds apply at once.
    for (std::uint32_t block = start.block; block <= end.block; ++block) {
      auto located = VARKEL_TRY(text::block_at(txn, content, block));
      const std::uint64_t from = block == start.block ? start.offset : 0;
      const std::uint64_t to = block == end.block ? end.offset : located.text.length(txn);
      // Skips empty stretches, such as an empty block in the middle or a range that starts at the
      // end of its block; this also keeps the unsigned subtraction from wrapping.
      if (to > from) VARKEL_TRY(written(located.text.format(txn, from, to - from, attributes)));
    }
    return end;
  }
  ModelResult<LocalTextPoint> operator()(const Anchored::InsertBlocks& intent) {
    LocalTextPoint caret = VARKEL_TRY(cleared(intent.selection));
    // Pasting no blocks acts as a plain delete of the selection.
    if (intent.blocks.empty()) return caret;
    auto located = VARKEL_TRY(text::block_at(txn, content, caret.block));
    if (intent.blocks.size() == 1) {
      // Inserted in place: cutting the tail and appending it again would move another
      // user's concurrent insertion in the tail to before the pasted text.
      const auto& runs = intent.blocks.front().runs;
      // Only the runs of a lone block are used; its kind and indent are ignored and the caret's
      // block keeps its own.
      const std::uint64_t end = VARKEL_TRY(text::insert_runs(txn, located.text, caret.offset, runs));
      caret.offset = static_cast<std::uint32_t>(end);
      return caret;
    }
    const auto tail = VARKEL_TRY(cut_tail(txn, located.text, caret.offset));
    // The first pasted block's runs continue the caret's block; the others follow as
    // blocks of their own, and the cut tail closes the last of them.
    VARKEL_TRY(text::append_runs(txn, located.text, intent.blocks.front().runs));
    for (std::size_t i = 1; i < intent.blocks.size(); ++i) {
      // The pre-increment puts each block right after the previous one, and `located` ends up on
      // the last, which receives the tail. Pasting X, Y, Z into "ab|cd" gives "abX", "Y" and
      // "Zcd", two blocks more than before.
      located = VARKEL_TRY(text::insert_block_at(txn, content, ++caret.block, intent.blocks[i]));
    }
    // Measured before the tail goes back on, so the caret sits after the pasted text and not after
    // the old text. In the example above it is at offset 1 of "Zcd".
    caret.offset = static_cast<std::uint32_t>(located.text.length(txn));
    VARKEL_TRY(text::append_runs(txn, located.text, tail));
    return caret;
  }

  // Resolves an anchor and applies the write to its element before going on to the next. An anchor
  // that fails to resolve ends the loop, with the earlier blocks already written in this
  // transaction. The caret goes to the start of the first block listed, or to block 0 when the
  // list is empty.
  template <class Write>
  ModelResult<LocalTextPoint> each_block(const std::vector<std::vector<std::uint8_t>>& anchors, Write write) {
    std::optional<std::uint32_t> first;
    for (const auto& anchor : anchors) {
      const std::uint32_t block = VARKEL_TRY(text_anchor::resolve_block(txn, content, anchor));
      auto located = VARKEL_TRY(text::block_at(txn, content, block));
      write(located.element);
      if (!first) first = block;
    }
    return LocalTextPoint{first.value_or(0), 0, 1};
  }
};

}  // namespace

// Decides whether a repeated request carries the very same edit. The index test must come first:
// std::get on a variant holding another alternative would throw.
bool same_intent(const TextIntent& a, const TextIntent& b) {
  if (a.value.index() != b.value.index()) return false;
  return std::visit(
      [&](const auto& left) {
        return equal_fields(left, std::get<std::decay_t<decltype(left)>>(b.value));
      },
      a.value);
}

// An absolute bound, used when a session is opened; exactly kMaxBlocks or kMaxTextLength still
// passes. Edits go through check_growth instead, which also looks at the size before the edit.
ModelResult<> validate_limits(std::span<const TextBlockSnapshot> blocks) {
  if (blocks.size() > kMaxBlocks) return std::unexpected(limit("blocks"));
  std::uint64_t total = 0;
  for (const auto& block : blocks) total += block.length;
  if (total > kMaxTextLength) return std::unexpected(limit("text length"));
  return {};
}

// Walks the text character by character, taking each width from the lead byte, so the input has to
// be valid UTF-8. Four-byte characters count as two units and the rest as one. In an "a", an emoji
// and a "b", offset 3 gives byte 5, while offset 2 falls inside the emoji's surrogate pair and is
// refused, as is an offset past the end.
ModelResult<std::size_t> utf16_to_byte(std::string_view text, std::uint64_t offset) {
  std::uint64_t units = 0;
  std::size_t byte = 0;
  while (units < offset && byte < text.size()) {
    const auto lead = static_cast<unsigned char>(text[byte]);
    const std::size_t width = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    units += width == 4 ? 2 : 1;
    // Clamped so that a character cut short at the end cannot push the index beyond the text.
    byte = std::min(byte + width, text.size());
  }
  if (units != offset) return std::unexpected(unresolved());
  return byte;
}

// Copies the part of the runs between two UTF-16 offsets, each piece keeping its attributes. With
// runs of 3 and 4 units and the range 2 to 5, the first gives its last unit and the second its
// first two. An empty range gives no runs, and a bound inside a surrogate pair fails.
ModelResult<std::vector<TextRun>> slice_runs(std::span<const TextRun> runs, std::uint64_t from, std::uint64_t to) {
  std::vector<TextRun> out;
  std::uint64_t start = 0;
  for (const TextRun& run : runs) {
    // Ends the walk once the range is covered, and guarantees that to - start below cannot wrap.
    if (start >= to) break;
    const std::uint64_t length = text::utf16_length(run.text);
    const std::uint64_t lo = from > start ? from - start : 0;
    const std::uint64_t hi = std::min(to - start, length);
    // False for runs wholly before the range, where lo lies at or beyond the run's end, and for
    // empty runs.
    if (lo < hi) {
      const std::size_t first = VARKEL_TRY(utf16_to_byte(run.text, lo));
      const std::size_t last = VARKEL_TRY(utf16_to_byte(run.text, hi));
      out.push_back(TextRun{run.text.substr(first, last - first), run.attributes});
    }
    start += length;
  }
  return out;
}

// Expects start not to come after end. Within one block it removes the span; across blocks the
// start block survives and takes over the rest of the end block. From {1, 2} to {3, 4}, block 1
// keeps its first two units, gains block 3 from offset 4 on, and blocks 2 and 3 disappear. The
// start stays valid throughout because nothing before it changes.
ModelResult<LocalTextPoint> delete_range(crdt::Transaction& txn, crdt::XmlFragment content,
                                         const LocalTextPoint& start, const LocalTextPoint& end) {
  auto first = VARKEL_TRY(text::block_at(txn, content, start.block));
  if (start.block == end.block) {
    if (start.offset < end.offset) {
      VARKEL_TRY(written(first.text.remove_range(txn, start.offset, end.offset - start.offset)));
    }
    return start;
  }
  const auto last = VARKEL_TRY(text::block_at(txn, content, end.block));
  // The remainder of the end block must be copied before that block is removed at the end.
  const auto runs = VARKEL_TRY(text::clone_text_runs(txn, last.text));
  const auto rest = VARKEL_TRY(slice_runs(runs, end.offset, last.text.length(txn)));
  const std::uint64_t length = first.text.length(txn);
  if (start.offset < length) VARKEL_TRY(written(first.text.remove_range(txn, start.offset, length - start.offset)));
  VARKEL_TRY(text::append_runs(txn, first.text, rest));
  // Removes the blocks in between and the end block in one go; their count is the difference of
  // the indices, 2 for blocks 1 to 3.
  VARKEL_TRY(written(content.remove_range(txn, start.block + 1, end.block - start.block)));
  return start;
}

// Swaps indices and offsets for anchors against the document as this transaction sees it, so it
// has to run on the state the local positions were taken from. Everything else in the intent is
// copied unchanged. The first position that cannot be anchored fails the whole intent.
ModelResult<TextIntent> anchor_local_text_intent(const crdt::TransactionView& txn, const crdt::XmlFragment& content,
                                                 const LocalTextIntent& intent) {
  auto selection = [&](const LocalTextSelection& local) {
    return text_anchor::selection_to_relative(txn, content, local);
  };
  auto block = [&](std::uint32_t index) { return text_anchor::block_anchor(txn, content, index); };
  auto blocks = [&](const std::vector<std::uint32_t>& indices) -> ModelResult<std::vector<std::vector<std::uint8_t>>> {
    std::vector<std::vector<std::uint8_t>> out;
    for (const std::uint32_t index : indices) out.push_back(VARKEL_TRY(block(index)));
    return out;
  };
  return std::visit(
      [&](const auto& local) -> ModelResult<TextIntent> {
        using L = std::decay_t<decltype(local)>;
        if constexpr (std::is_same_v<L, Local::InsertText>) {
          auto anchored = VARKEL_TRY(selection(local.selection));
          return TextIntent{Anchored::InsertText{local.new_undo_step, local.attributes, std::move(anchored), local.text}};
        } else if constexpr (std::is_same_v<L, Local::Delete>) {
          auto anchored = VARKEL_TRY(selection(local.selection));
          return TextIntent{Anchored::Delete{std::move(anchored)}};
        } else if constexpr (std::is_same_v<L, Local::SplitBlock>) {
          auto anchored = VARKEL_TRY(selection(local.selection));
          return TextIntent{Anchored::SplitBlock{std::move(anchored)}};
        } else if constexpr (std::is_same_v<L, Local::MergeBackward>) {
          auto anchored = VARKEL_TRY(block(local.block));
          return TextIntent{Anchored::MergeBackward{std::move(anchored)}};
        } else if constexpr (std::is_same_v<L, Local::MergeForward>) {
          auto anchored = VARKEL_TRY(block(local.block));
          return TextIntent{Anchored::MergeForward{std::move(anchored)}};
        } else if constexpr (std::is_same_v<L, Local::SetBlockKind>) {
          auto anchored = VARKEL_TRY(blocks(local.blocks));
          return TextIntent{Anchored::SetBlockKind{std::move(anchored), local.kind}};
        } else if constexpr (std::is_same_v<L, Local::SetIndent>) {
          auto anchored = VARKEL_TRY(blocks(local.blocks));
          return TextIntent{Anchored::SetIndent{std::move(anchored), local.indent}};
        } else if constexpr (std::is_same_v<L, Local::SetFormat>) {
          auto anchored = VARKEL_TRY(selection(local.selection));
          return TextIntent{Anchored::SetFormat{std::move(anchored), local.key, local.value}};
        } else {
          // Whatever was not matched above is treated as InsertBlocks, so a new alternative needs
          // its own branch before this one.
          auto anchored = VARKEL_TRY(selection(local.selection));
          return TextIntent{Anchored::InsertBlocks{std::move(anchored), local.blocks}};
        }
      },
      intent.value);
}

// Signed counts, so that the size estimate can subtract as well as add.
TextCounts counts_of(std::span<const TextBlockSnapshot> blocks) {
  TextCounts counts{static_cast<std::int64_t>(blocks.size()), 0};
  for (const auto& block : blocks) counts.length += block.length;
  return counts;
}

// Refuses only an edit that both increases a count and ends above its limit. A document already
// too large can thus still be trimmed: going from five over the limit to three over passes, while
// one more over is refused.
ModelResult<> check_growth(const TextCounts& before, const TextCounts& after) {
  if (after.blocks > before.blocks && after.blocks > static_cast<std::int64_t>(kMaxBlocks)) {
    return std::unexpected(limit("blocks"));
  }
  if (after.length > before.length && after.length > static_cast<std::int64_t>(kMaxTextLength)) {
    return std::unexpected(limit("text length"));
  }
  return {};
}

// Works out the size the intent would leave without writing, following the same arithmetic as the
// handlers in Effect, so a change to one needs the matching change in the other. Returns the
// counts before the edit, which the caller compares with the real result afterwards.
ModelResult<TextCounts> check_intent_limits(const crdt::TransactionView& txn, const crdt::XmlFragment& content,
                                            const TextIntent& intent) {
  // Only the lengths count: the blocks themselves are not read.
  std::vector<std::int64_t> lengths;
  for (std::uint32_t i = 0; i < content.length(txn); ++i) {
    lengths.push_back(static_cast<std::int64_t>(VARKEL_TRY(text::block_at(txn, content, i)).text.length(txn)));
  }
  std::int64_t blocks = static_cast<std::int64_t>(lengths.size());
  std::int64_t length = 0;
  for (const std::int64_t block : lengths) length += block;
  const std::int64_t blocks_before = blocks;
  const std::int64_t length_before = length;
  // What deleting the selection takes away.
  auto cleared = [&](const RelativeTextSelection& selection) -> ModelResult<> {
    const auto [start, end] = VARKEL_TRY(text_anchor::normalize_range(txn, content, selection));
    if (start.block == end.block) {
      length -= std::max<std::int64_t>(std::int64_t{end.offset} - start.offset, 0);
      return {};
    }
    // Takes the end of the first block, the whole blocks between and the beginning of the last.
    // With lengths 5, 3 and 4 and a range from {0, 2} to {2, 1}, that is 3 + 3 + 1 = 7 units and
    // two blocks, leaving one block of 5.
    length -= lengths[start.block] - start.offset;
    for (std::uint32_t b = start.block + 1; b < end.block; ++b) length -= lengths[b];
    length -= end.offset;
    blocks -= end.block - start.block;
    return {};
  };
  VARKEL_TRY(std::visit(
      [&](const auto& anchored) -> ModelResult<> {
        using A = std::decay_t<decltype(anchored)>;
        // Intents without a branch here cannot raise either count: merges, kind changes and
        // formatting. Their anchors are not resolved at this point, so a lost one shows up when
        // the intent is applied.
        if constexpr (std::is_same_v<A, Anchored::InsertText>) {
          VARKEL_TRY(cleared(anchored.selection));
          length += static_cast<std::int64_t>(text::utf16_length(anchored.text));
        } else if constexpr (std::is_same_v<A, Anchored::Delete>) {
          VARKEL_TRY(cleared(anchored.selection));
        } else if constexpr (std::is_same_v<A, Anchored::SplitBlock>) {
          VARKEL_TRY(cleared(anchored.selection));
          ++blocks;
        } else if constexpr (std::is_same_v<A, Anchored::SetIndent>) {
          if (anchored.indent > text::kMaxIndent) return std::unexpected(limit("indent"));
        } else if constexpr (std::is_same_v<A, Anchored::InsertBlocks>) {
          VARKEL_TRY(cleared(anchored.selection));
          for (const auto& block : anchored.blocks) {
            for (const auto& run : block.runs) length += static_cast<std::int64_t>(text::utf16_length(run.text));
          }
          // The first pasted block flows into the caret's block, so n blocks add n - 1. The guard
          // keeps an empty paste from subtracting one.
          if (!anchored.blocks.empty()) blocks += static_cast<std::int64_t>(anchored.blocks.size()) - 1;
        }
        return {};
      },
      intent.value));
  const TextCounts before{blocks_before, length_before};
  VARKEL_TRY(check_growth(before, {blocks, length}));
  return before;
}

// Runs the conversions the write would need and throws their results away, just to learn whether
// they succeed. Intents that carry no free-form values pass at once.
ModelResult<> check_intent_values(const TextIntent& intent) {
  return std::visit(
      [](const auto& anchored) -> ModelResult<> {
        using A = std::decay_t<decltype(anchored)>;
        if constexpr (std::is_same_v<A, Anchored::InsertText>) {
          VARKEL_TRY(text::attributes_to_any(anchored.attributes));
          return {};
        } else if constexpr (std::is_same_v<A, Anchored::SetFormat>) {
          if (anchored.value) VARKEL_TRY_WITH(mapping::json_to_any(*anchored.value), ModelError::from);
          return {};
        } else if constexpr (std::is_same_v<A, Anchored::InsertBlocks>) {
          for (const auto& block : anchored.blocks) VARKEL_TRY(text::check_storable(block));
          return {};
        } else {
          return {};
        }
      },
      intent.value);
}

// Runs none of the size or value checks except the indent bound, so callers are expected to have
// made them. On an error, writes made before it are already in the transaction.
ModelResult<LocalTextPoint> apply_intent(crdt::Transaction& txn, crdt::XmlFragment content, const TextIntent& intent) {
  return std::visit(Effect{txn, std::move(content)}, intent.value);
}

}  // namespace varkel_core::yrs_map::text_intents
