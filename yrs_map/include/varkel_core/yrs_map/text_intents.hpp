#pragma once
// Text intents: the small edits an editor sends for a structural text (insert text, delete,
// split and join blocks, block kind and indent, formatting, pasted blocks), in a local
// form that names blocks by index and an anchored form that survives concurrent edits,
// and their effect on the text inside one write transaction.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <crdt/transaction.hpp>
#include <crdt/xml.hpp>

#include <varkel_base/json.hpp>
#include <varkel_core/yrs_map/model_error.hpp>
#include <varkel_core/yrs_map/reconcile.hpp>
#include <varkel_core/yrs_map/shared_projection.hpp>
#include <varkel_core/yrs_map/text/blocks.hpp>
#include <varkel_core/yrs_map/text_anchor.hpp>
#include <varkel_core/yrs_map/text_patches.hpp>

namespace varkel_core::yrs_map::text_intents {

using text::BlockKind;
using text::StructuralBlock;
using text::TextBlockSnapshot;
using text::TextRun;
using text_anchor::LocalTextPoint;
using text_anchor::LocalTextSelection;
using text_anchor::RelativeTextSelection;
using varkel_base::json::Json;

inline constexpr std::size_t kMaxBlocks = 10'000;
inline constexpr std::uint64_t kMaxTextLength = 1'000'000;

// The nine kinds, over the selection and block reference of the local or anchored form.
template <class Selection, class Block>
struct IntentKinds {
  struct InsertText {
    bool new_undo_step = false;
    Json attributes = Json::object();
    Selection selection;
    std::string text;
  };
  struct Delete {
    Selection selection;
  };
  struct SplitBlock {
    Selection selection;
  };
  struct MergeBackward {
    Block block;
  };
  struct MergeForward {
    Block block;
  };
  struct SetBlockKind {
    std::vector<Block> blocks;
    BlockKind kind = BlockKind::Paragraph;
  };
  struct SetIndent {
    std::vector<Block> blocks;
    std::uint8_t indent = 0;
  };
  struct SetFormat {
    Selection selection;
    std::string key;
    std::optional<Json> value;  // none clears the attribute
  };
  struct InsertBlocks {
    Selection selection;
    std::vector<StructuralBlock> blocks;
  };
  using Value = std::variant<InsertText, Delete, SplitBlock, MergeBackward, MergeForward, SetBlockKind, SetIndent,
                             SetFormat, InsertBlocks>;
};

using Local = IntentKinds<LocalTextSelection, std::uint32_t>;
using Anchored = IntentKinds<RelativeTextSelection, std::vector<std::uint8_t>>;

struct LocalTextIntent {
  Local::Value value;
};
struct TextIntent {
  Anchored::Value value;
};
// Same kind and equal fields: selections by their anchors, JSON strictly.
[[nodiscard]] bool same_intent(const TextIntent& a, const TextIntent& b);

struct TextCommit {
  std::vector<std::uint8_t> update;  // version 1
  reconcile::ReconcileOutcome outcome;
  RelativeTextSelection selection;  // the caret: anchor and head equal
  text_patches::TextPatchBatch batch;
  // The whole document's projection around the intent, shared with the replica.
  shared_projection::Projection before;
  shared_projection::Projection after;
};

// At most 10,000 blocks and 1,000,000 UTF-16 units in all.
[[nodiscard]] ModelResult<> validate_limits(std::span<const TextBlockSnapshot> blocks);

// The byte offset of a UTF-16 offset; unresolvable inside a surrogate pair or past the end.
[[nodiscard]] ModelResult<std::size_t> utf16_to_byte(std::string_view text, std::uint64_t offset);

// The runs' parts inside [from, to), each with its own attributes.
[[nodiscard]] ModelResult<std::vector<TextRun>> slice_runs(std::span<const TextRun> runs, std::uint64_t from,
                                                           std::uint64_t to);

// Removes the text between the ordered points, joining the end block's rest onto the start
// block; the caret is the start.
[[nodiscard]] ModelResult<LocalTextPoint> delete_range(crdt::Transaction& txn, crdt::XmlFragment content,
                                                       const LocalTextPoint& start, const LocalTextPoint& end);

[[nodiscard]] ModelResult<TextIntent> anchor_local_text_intent(const crdt::TransactionView& txn,
                                                               const crdt::XmlFragment& content,
                                                               const LocalTextIntent& intent);

struct TextCounts {
  std::int64_t blocks = 0;
  std::int64_t length = 0;  // UTF-16 units of all blocks
};
[[nodiscard]] TextCounts counts_of(std::span<const TextBlockSnapshot> blocks);

// A limit error when a count grew past its limit. A text already past a limit through
// another user's edits may still shrink.
[[nodiscard]] ModelResult<> check_growth(const TextCounts& before, const TextCounts& after);

// Refuses an intent that would take the text past a limit (or an indent past 8) before
// anything is written: its effect on the counts follows from the resolved range and the
// current blocks' lengths. Returns the counts before the intent.
[[nodiscard]] ModelResult<TextCounts> check_intent_limits(const crdt::TransactionView& txn,
                                                          const crdt::XmlFragment& content, const TextIntent& intent);

// Refuses an intent carrying a value the document cannot hold (a formatting value that
// does not convert, or nests too deep) before anything is written.
[[nodiscard]] ModelResult<> check_intent_values(const TextIntent& intent);

// The intent's effect on the text; returns the caret.
[[nodiscard]] ModelResult<LocalTextPoint> apply_intent(crdt::Transaction& txn, crdt::XmlFragment content,
                                                       const TextIntent& intent);

}  // namespace varkel_core::yrs_map::text_intents
