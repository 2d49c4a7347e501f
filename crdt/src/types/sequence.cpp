/*
 * Turns unit positions in a linked list of items into items, and builds insertion, deletion and
 * reading on that. Edits go through item_before, which walks from the nearest hint, splits the
 * item found so that a boundary lies at the index, and records a hint; new items are then linked,
 * or old ones deleted, from that boundary on. Reads use the same walk but neither split nor touch
 * the hints. Deleted and uncountable items stay linked and are stepped over without being counted.
 */
#include "types/sequence.hpp"

#include "structs/block.hpp"
#include "types/branch.hpp"
#include "structs/integrate.hpp"
#include <varkel_base/check.hpp>
#include <varkel_base/overloaded.hpp>
#include "types/search_marker.hpp"

namespace crdt::detail {

namespace {

struct Located {
  Item* item = nullptr;
  std::uint64_t index = 0;  // of the item's first unit
};

struct Walk {
  Located at;
  std::size_t from = SearchMarkers::npos;  // the hint the walk started from
};

// The live countable item holding the index-th unit (index below the list's length),
// walked to from the nearest hint. Reads only: the hints stay as they are.
Walk walk_to(const Branch& list, std::uint64_t index) {
  Walk out;
  out.from = list.markers.nearest(index);
  Item* n = list.start;
  std::uint64_t first = 0;
  if (out.from != SearchMarkers::npos) {
    n = list.markers.markers()[out.from].item;
    first = list.markers.markers()[out.from].index;
  }
  if (index >= first) {
    for (; n != nullptr; n = n->right) {
      if (n->deleted || !n->countable()) continue;
      if (index < first + n->length) {
        out.at = Located{n, first};
        return out;
      }
      first += n->length;
    }
  } else {
    // The hinted item starts past the index, so the walk begins at its left neighbour. With a hint
    // at 10 and index 7, a neighbour of 4 units brings first to 6, and 6 <= 7 ends the walk there.
    for (n = n->left; n != nullptr; n = n->left) {
      if (n->deleted || !n->countable()) continue;
      first -= n->length;
      if (first <= index) {
        out.at = Located{n, first};
        return out;
      }
    }
  }
  return out;
}

Any parsed_or_undefined(const std::string& text) {
  if (text == wire::kJsonUndefined) return Any{};
  auto value = parse_json(text);
  return value ? std::move(*value) : Any{};
}

}  // namespace

Item* item_before(TransactionState& txn, Branch* list, std::uint64_t index) {
  if (index == 0) return nullptr;
  const Walk walk = walk_to(*list, index - 1);
  Item* item = walk.at.item;
  VARKEL_CHECK(item != nullptr, "the hints or the list's length disagree with its items");
  // For index 12 and an item of 5 units starting at 10, the split comes after 2 units. An index at
  // the item's end needs none. The item keeps its first unit either way, so the hint placed below
  // stays right.
  if (index - walk.at.index < item->length) split_at(txn, item, index - walk.at.index);
  list->markers.place(walk.from, item, walk.at.index, list->length);
  return item;
}

// For countable content the result must hold as many values as the item has units, because
// list_value subscripts it with an offset in units.
std::vector<Value> content_values(const Content& content) {
  return std::visit(
      varkel_base::Overloaded{
          [](const AnyContent& c) {
            std::vector<Value> out;
            out.reserve(c.values.size());
            for (std::size_t i = 0; i < c.values.size(); ++i) out.emplace_back(c.values[i]);
            return out;
          },
          [](const BinaryContent& c) { return std::vector<Value>{Any{*c.bytes}}; },
          [](const JsonContent& c) {
            std::vector<Value> out;
            for (const auto& text : *c.texts) out.emplace_back(parsed_or_undefined(text));
            return out;
          },
          [](const StringContent& c) {
            // One value per UTF-16 unit, as the peers split strings; a unit of a pair reads
            // as U+FFFD.
            std::vector<Value> out;
            std::u16string units;
            c.text.append_to(units);
            for (const char16_t unit : units) out.emplace_back(Any{lib0::to_utf8(std::u16string_view(&unit, 1))});
            return out;
          },
          [](const EmbedContent& c) { return std::vector<Value>{parsed_or_undefined(*c.json)}; },
          [](const TypeContent& c) { return std::vector<Value>{SharedType(c.branch())}; },
          [](const OutOfLine<DocContent>& c) { return std::vector<Value>{SubDoc{c->guid, c->options}}; },
          [](const auto&) { return std::vector<Value>{}; },
      },
      content);
}

std::expected<std::vector<Item*>, Error> list_insert(TransactionState& txn, Branch* list, std::uint64_t index,
                                                     std::vector<Content> contents) {
  if (index > list->length) return std::unexpected(Error::IndexOutOfRange);
  // The new content goes right after the live unit before the index, ahead of any deleted
  // items that follow it.
  Item* left = item_before(txn, list, index);
  Item* right = left == nullptr ? list->start : left->right;
  std::vector<Item*> out;
  for (auto& content : contents) {
    // Each new item becomes the left neighbour of the next while right stays fixed, which keeps
    // the contents in the given order.
    left = insert_list_item(txn, list, left, right, std::move(content), index);
    // An item that comes back deleted or uncountable takes up no index, so the next one goes in at
    // the same place.
    if (left->countable() && !left->deleted) index += left->length;
    out.push_back(left);
  }
  return out;
}

std::expected<void, Error> list_delete(TransactionState& txn, Branch* list, std::uint64_t index,
                                       std::uint64_t length) {
  // Compared by subtraction, since index + length could overflow; the first test keeps the
  // subtraction from wrapping.
  if (index > list->length || length > list->length - index) return std::unexpected(Error::IndexOutOfRange);
  const Item* left = item_before(txn, list, index);
  for (Item* n = left == nullptr ? list->start : left->right; n != nullptr && length > 0; n = n->right) {
    if (n->deleted) continue;
    // Deleting 5 units from items of 4 and 6 takes the first whole and splits the second after 1,
    // so the subtraction below cannot pass zero.
    if (length < n->length) split_at(txn, n, length);
    if (n->countable()) length -= n->length;
    // The index stays put: once an item is gone, the next live one starts at the same index. Live
    // uncountable items met before the length runs out are deleted as well.
    delete_item(txn, n, index);
  }
  return {};
}

std::optional<Value> list_value(const Branch& list, std::uint64_t index) {
  if (index >= list.length) return std::nullopt;
  const Located at = walk_to(list, index).at;
  if (at.item == nullptr) return std::nullopt;
  return content_values(at.item->content)[index - at.index];
}

std::vector<Value> list_values(const Branch& list) {
  std::vector<Value> out;
  for (const Item* n = list.start; n != nullptr; n = n->right) {
    if (n->deleted || !n->countable()) continue;
    auto values = content_values(n->content);
    out.insert(out.end(), std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
  }
  return out;
}

}  // namespace crdt::detail
