/*
 * Edits and reads rich text kept as one list of items, where a formatting item sets or clears an
 * attribute for what follows it. An edit first finds a Position, which tracks the neighbours, the
 * attributes in effect and the unit index as it moves right. Insertions and formatting write the
 * items that change attributes, cover the content, then write items that restore the former
 * values; removals instead delete formatting made redundant. After a transaction that is not
 * local, needs_formatting_cleanup decides whether there is tidying to do, and clean_formatting
 * does it through a second transaction.
 */
#include "types/text.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "structs/block.hpp"
#include "types/branch.hpp"
#include "utils/doc_state.hpp"
#include "structs/integrate.hpp"
#include "types/search_marker.hpp"
#include "types/sequence.hpp"

namespace crdt {

namespace {

using detail::TransactionState;

bool is_format(const Item* item) { return std::holds_alternative<FormatContent>(item->content); }

// A value that does not parse reads as null, so the item then acts as one that clears its key.
Any format_value(const Item* item) {
  auto value = parse_json(std::get<FormatContent>(item->content).json());
  return value ? std::move(*value) : Any{nullptr};
}

std::string format_key(const Item* item) { return std::string(std::get<FormatContent>(item->content).key()); }

bool is_composite(const Any& value) { return value.is<AnyArray>() || value.is<AnyObject>(); }

// Strict equality of the peers' language: composite values are distinct objects.
bool strictly_equal(const Any& a, const Any& b) { return !is_composite(a) && !is_composite(b) && a == b; }

// Attribute values are equal when equal plainly, or when both are objects (or both arrays)
// whose members are strictly equal.
bool equal_attrs(const Any& a, const Any& b) {
  // {"a":1} equals another {"a":1}, but {"a":{"b":1}} does not even equal its own copy, because
  // its member is composite. With equal sizes, finding each key of one object in the other is
  // enough.
  if (const auto* x = a.get_if<AnyObject>()) {
    const auto* y = b.get_if<AnyObject>();
    if (y == nullptr || x->size() != y->size()) return false;
    return std::all_of(x->members().begin(), x->members().end(), [&](const AnyMember& m) {
      const Any* other = y->find(m.key);
      return other != nullptr && strictly_equal(m.value, *other);
    });
  }
  if (const auto* x = a.get_if<AnyArray>()) {
    const auto* y = b.get_if<AnyArray>();
    if (y == nullptr || x->size() != y->size()) return false;
    for (std::size_t i = 0; i < x->size(); ++i) {
      if (!strictly_equal((*x)[i], (*y)[i])) return false;
    }
    return true;
  }
  return strictly_equal(a, b);
}

// Undefined values count as null.
Attributes normalized(const Attributes& attributes) {
  // Null and absent differ for a caller of format: a null value clears the key over the range, an
  // absent key is left as it is.
  Attributes out;
  for (const auto& [key, value] : attributes.members()) out.set(key, value.is<Undefined>() ? Any{nullptr} : value);
  return out;
}

// A missing attribute and a cleared one thus compare equal, which lets a requested set be checked
// against formatting items that hold null.
Any or_null(const Any* value) { return value == nullptr || value->is<Undefined>() ? Any{nullptr} : *value; }

// Attributes in the order they came into effect.
class FormatMap {
 public:
  [[nodiscard]] Any get(const std::string& key) const {
    const auto it = find(key);
    return it == entries_.end() ? Any{nullptr} : it->second;
  }
  [[nodiscard]] bool contains(const std::string& key) const { return find(key) != entries_.end(); }
  void set(const std::string& key, Any value) {
    const auto it = find(key);
    if (it != entries_.end()) {
      // Replacing a value keeps the key's place in the order; a key that was erased and set again
      // goes to the end.
      it->second = std::move(value);
    } else {
      entries_.emplace_back(key, std::move(value));
    }
  }
  void erase(const std::string& key) {
    const auto it = find(key);
    if (it != entries_.end()) entries_.erase(it);
  }
  // A formatting item's effect: null clears the key.
  void apply(const Item* format) {
    Any value = format_value(format);
    if (value.is<std::nullptr_t>()) {
      erase(format_key(format));
    } else {
      set(format_key(format), std::move(value));
    }
  }
  [[nodiscard]] bool empty() const { return entries_.empty(); }
  [[nodiscard]] const std::vector<std::pair<std::string, Any>>& entries() const { return entries_; }
  [[nodiscard]] Attributes to_attributes() const {
    Attributes out;
    for (const auto& [key, value] : entries_) out.set(key, value);
    return out;
  }

 private:
  using Entries = std::vector<std::pair<std::string, Any>>;
  Entries::iterator find(const std::string& key) {
    return std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
  }
  [[nodiscard]] Entries::const_iterator find(const std::string& key) const {
    return std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
  }
  Entries entries_;
};

// A place between two items of the text, with the attributes in effect there and the
// units before it.
struct Position {
  Item* left = nullptr;
  Item* right = nullptr;
  FormatMap attributes;
  std::uint64_t index = 0;

  // Needs a right neighbour. Deleted items change neither the index nor the attributes, so an item
  // deleted just before this call is passed without being counted.
  void forward() {
    if (!right->deleted) {
      if (is_format(right)) {
        attributes.apply(right);
      } else {
        index += right->length;
      }
    }
    left = right;
    right = right->right;
  }
};

// The place at the index, right after the unit before it (past formatting and deleted
// items that precede the index's unit).
Position find_position(TransactionState& txn, Branch* text, std::uint64_t index) {
  // The attributes in effect come from every formatting item before the place: only a
  // text that never held any can start from a position hint.
  if (!text->has_formatting) {
    // The attributes stay empty here, which is correct because no formatting item was ever in this
    // text.
    Item* left = detail::item_before(txn, text, index);
    return Position{left, left == nullptr ? text->start : left->right, {}, index};
  }
  Position pos{nullptr, text->start, {}, 0};
  // Stops as soon as the index is reached, so formatting that sits exactly at the place remains to
  // the right and is not yet in effect. Callers decide whether to step past it.
  while (pos.right != nullptr && pos.index < index) {
    Item* right = pos.right;
    // With index 3 and "hello" starting at 0, 3 < 5 splits it after "hel". When the index falls on
    // the item's end, the item is passed whole.
    if (!right->deleted && !is_format(right) && index - pos.index < right->length) {
      detail::split_at(txn, right, index - pos.index);
    }
    pos.forward();
  }
  return pos;
}

// The new item becomes the right neighbour and is then stepped over, so the position ends up after
// it with its units counted or its attribute applied. Consecutive calls therefore lay items down
// in order.
Item* insert_at(TransactionState& txn, Branch* text, Position& pos, Content content) {
  pos.right = detail::insert_list_item(txn, text, pos.left, pos.right, std::move(content), pos.index);
  pos.forward();
  return pos.left;
}

Content format_content(const std::string& key, const Any& value) { return FormatContent(key, stringify(value)); }

// Moves past deleted items and formatting that already agrees with the attributes.
void minimize_attribute_changes(Position& pos, const Attributes& attributes) {
  // A key missing from the attributes counts as null here. If bold is wanted and a bold=true item
  // follows, stepping past it puts the new content under that item and saves inserting a second
  // one.
  while (pos.right != nullptr &&
         (pos.right->deleted ||
          (is_format(pos.right) &&
           equal_attrs(or_null(attributes.find(format_key(pos.right))), format_value(pos.right))))) {
    pos.forward();
  }
}

// Inserts formatting for each attribute that differs from what is in effect; returns the
// values to restore after the content.
FormatMap insert_attributes(TransactionState& txn, Branch* text, Position& pos, const Attributes& attributes) {
  FormatMap negated;
  for (const auto& [key, value] : attributes.members()) {
    // Read before the insertion below, which steps over the new item and so changes what is in
    // effect. With no bold in effect and bold=true wanted, the item inserted says true and the
    // value kept for restoring is null.
    Any current = pos.attributes.get(key);
    if (equal_attrs(current, or_null(&value))) continue;
    negated.set(key, std::move(current));
    insert_at(txn, text, pos, format_content(key, or_null(&value)));
  }
  return negated;
}

// The contains test has to come before the comparison: get answers null for a key that is not
// there, so an unrelated item holding null would otherwise pass as a match. The position ends
// after the restoring items.
void insert_negated_attributes(TransactionState& txn, Branch* text, Position& pos, FormatMap negated) {
  // Formatting right here that already restores a value makes its restoring redundant.
  while (pos.right != nullptr &&
         (pos.right->deleted ||
          (is_format(pos.right) && negated.contains(format_key(pos.right)) &&
           equal_attrs(negated.get(format_key(pos.right)), format_value(pos.right))))) {
    if (!pos.right->deleted) negated.erase(format_key(pos.right));
    pos.forward();
  }
  for (const auto& [key, value] : negated.entries()) insert_at(txn, text, pos, format_content(key, value));
}

void insert_content(TransactionState& txn, Branch* text, Position& pos, Content content, Attributes attributes) {
  // Attributes in effect that the caller did not ask for are switched off for the new content.
  // Inserting with italic alone inside bold text writes bold=null and italic=true before the
  // content, and bold=true and italic=null after it, unless formatting already there does the job.
  for (const auto& [key, value] : pos.attributes.entries()) {
    if (attributes.find(key) == nullptr) attributes.set(key, Any{nullptr});
  }
  minimize_attribute_changes(pos, attributes);
  FormatMap negated = insert_attributes(txn, text, pos, attributes);
  insert_at(txn, text, pos, std::move(content));
  insert_negated_attributes(txn, text, pos, std::move(negated));
}

// Removes formatting between start and the next live character that is overwritten before
// that character or that repeats what was in effect before start.
void cleanup_formatting_gap(TransactionState& txn, Item* start, const FormatMap& start_attributes) {
  // A first pass finds the last live formatting item of each key and the end of the gap, which may
  // be the end of the list. The deletions wait for the second pass, since whether an item is
  // overwritten is known only once the whole gap has been seen.
  std::unordered_map<std::string, const Item*> last_format;
  Item* end = start;
  for (; end != nullptr && (!end->countable() || end->deleted); end = end->right) {
    if (!end->deleted && is_format(end)) last_format[format_key(end)] = end;
  }
  for (; start != end; start = start->right) {
    if (start->deleted || !is_format(start)) continue;
    const std::string& key = format_key(start);
    // In a gap of bold=true, bold=null after plain text, the first item goes because it is
    // overwritten, and the second because null was in effect already. Composite values are not
    // strictly equal to anything, so the last item holding one stays.
    if (last_format[key] != start || strictly_equal(start_attributes.get(key), format_value(start))) {
      detail::delete_item(txn, start);
    }
  }
}

bool is_text_kind(const Branch* type) {
  return type->kind == wire::TypeRef::Text || type->kind == wire::TypeRef::XmlText;
}

// Keeps, in the run of deleted and formatting items around the item, only the last
// formatting of each key.
void cleanup_contextless_gap(TransactionState& txn, Item* item) {
  while (item->right != nullptr && (item->right->deleted || !item->right->countable())) item = item->right;
  // The loop above moved to the right end of the run, so walking left meets the last formatting of
  // a key first, and further ones of that key are overwritten. The attributes in effect before the
  // run are not known here, so a last item that merely repeats them is kept.
  std::unordered_set<std::string> seen;
  for (; item != nullptr && (item->deleted || !item->countable()); item = item->left) {
    if (item->deleted || !is_format(item)) continue;
    if (!seen.insert(format_key(item)).second) detail::delete_item(txn, item);
  }
}

}  // namespace

std::optional<Text> SharedType::as_text() const {
  if (branch_->kind != wire::TypeRef::Text && branch_->kind != wire::TypeRef::XmlText) return std::nullopt;
  return Text(branch_);
}

std::expected<void, Error> Text::insert(Transaction& txn, std::uint64_t index, std::string_view text,
                                        const std::optional<Attributes>& attributes) {
  if (index > branch_->length) return std::unexpected(Error::IndexOutOfRange);
  std::u16string units = lib0::to_utf16(text);
  // Returns before anything is split, so an empty text leaves no formatting items behind either.
  if (units.empty()) return {};
  auto& state = detail::Access::state(txn);
  Position pos = find_position(state, branch_, index);
  // Without attributes the new text takes on those in effect: typing inside bold gives bold. An
  // empty set is different and asks for plain text, so insert_content then clears bold around it.
  Attributes effective = attributes ? normalized(*attributes) : pos.attributes.to_attributes();
  insert_content(state, branch_, pos, StringContent{TextUnits(units)}, std::move(effective));
  return {};
}

std::expected<void, Error> Text::insert_embed(Transaction& txn, std::uint64_t index, const Any& embed,
                                              const Attributes& attributes) {
  if (index > branch_->length) return std::unexpected(Error::IndexOutOfRange);
  auto& state = detail::Access::state(txn);
  Position pos = find_position(state, branch_, index);
  // Attributes in effect are not inherited as in a plain insert: those not given are cleared for
  // the embed.
  insert_content(state, branch_, pos, EmbedContent{stringify(embed)}, normalized(attributes));
  return {};
}

std::expected<void, Error> Text::remove_range(Transaction& txn, std::uint64_t index, std::uint64_t length) {
  if (index > branch_->length || length > branch_->length - index) return std::unexpected(Error::IndexOutOfRange);
  if (length == 0) return {};
  auto& state = detail::Access::state(txn);
  Position pos = find_position(state, branch_, index);
  // Copied because the loop moves the position on, which applies the formatting inside the range
  // to its attributes. The cleanup compares with what was in effect before the range.
  const FormatMap start_attributes = pos.attributes;
  Item* start = pos.right;
  while (length > 0 && pos.right != nullptr) {
    Item* right = pos.right;
    if (!right->deleted && !is_format(right) && right->countable()) {
      // Removing 5 units from runs of 3 and 4 takes the first whole and splits the second after 2.
      // Formatting between them is left for the cleanup below, as it may still matter to the text
      // after the range.
      if (length < right->length) detail::split_at(state, right, length);
      length -= right->length;
      // The position's index holds for each deletion in turn, because the step that follows does
      // not count deleted items.
      detail::delete_item(state, right, pos.index);
    }
    pos.forward();
  }
  // Only formatting can be left redundant by a deletion.
  if (start != nullptr && branch_->has_formatting) cleanup_formatting_gap(state, start, start_attributes);
  return {};
}

std::expected<void, Error> Text::format(Transaction& txn, std::uint64_t index, std::uint64_t length,
                                        const Attributes& given) {
  if (index > branch_->length || length > branch_->length - index) return std::unexpected(Error::IndexOutOfRange);
  if (length == 0) return {};
  const Attributes attributes = normalized(given);
  auto& state = detail::Access::state(txn);
  Position pos = find_position(state, branch_, index);
  minimize_attribute_changes(pos, attributes);
  // The map is kept up to date through the loop and ends as the values that must be in effect
  // after the range.
  FormatMap negated = insert_attributes(state, branch_, pos, attributes);
  // Formatting inside the range for the same keys is replaced; past the range, formatting
  // that follows directly may already restore the old values.
  while (pos.right != nullptr &&
         (length > 0 || (!negated.empty() && (pos.right->deleted || is_format(pos.right))))) {
    Item* right = pos.right;
    if (!right->deleted) {
      if (is_format(right)) {
        const std::string& key = format_key(right);
        // Formatting for keys the caller did not name stays where it is.
        if (const Any* wanted = attributes.find(key)) {
          Any value = format_value(right);
          // The item already sets the wanted value, so what follows it had that value before and
          // needs nothing restored. Making "abcd" bold when "cd" already is deletes the old
          // bold=true before "c" and writes no closing item after "d".
          if (equal_attrs(or_null(wanted), value)) {
            negated.erase(key);
          } else {
            // Past the range a differing value belongs to the text that follows, so the item must
            // stay. The position stops before it, where insert_negated_attributes can still find
            // that it restores the old value.
            if (length == 0) break;
            // Inside the range the item is deleted, so its value has to be put back at the end: it
            // is what the text after the range would have seen.
            negated.set(key, std::move(value));
          }
          detail::delete_item(state, right, pos.index);
        }
      } else {
        // Not reached with length 0, since the loop then goes on only over deleted and formatting
        // items. The split keeps the subtraction from wrapping.
        if (length < right->length) detail::split_at(state, right, length);
        length -= right->length;
      }
    }
    pos.forward();
  }
  insert_negated_attributes(state, branch_, pos, std::move(negated));
  return {};
}

std::uint64_t Text::length(const TransactionView&) const { return branch_->length; }

std::string Text::to_string(const TransactionView&) const {
  // Units are collected first and converted once, so a surrogate pair whose halves lie in
  // neighbouring items still reads as one character. Embeds and nested types add nothing, so the
  // result can hold fewer units than length reports.
  std::u16string units;
  for (const Item* n = branch_->start; n != nullptr; n = n->right) {
    if (n->deleted) continue;
    if (const auto* s = std::get_if<StringContent>(&n->content)) s->text.append_to(units);
  }
  return lib0::to_utf8(units);
}

std::vector<Delta> Text::to_delta(const TransactionView&) const {
  std::vector<Delta> out;
  FormatMap attributes;
  std::u16string run;
  // Has to run before the attributes change or another kind of content is added, as it pairs the
  // collected text with the attributes in effect at that moment. Neighbouring strings thus share
  // one entry: "ab", "cd", bold=true, "ef" gives "abcd" plain and "ef" bold. Formatting ends a run
  // even if it changes nothing.
  auto flush = [&] {
    if (run.empty()) return;
    out.push_back(Delta{lib0::to_utf8(run), attributes.to_attributes()});
    run.clear();
  };
  for (const Item* n = branch_->start; n != nullptr; n = n->right) {
    if (n->deleted) continue;
    if (const auto* s = std::get_if<StringContent>(&n->content)) {
      s->text.append_to(run);
    } else if (is_format(n)) {
      flush();
      attributes.apply(n);
    } else if (const auto* type = std::get_if<TypeContent>(&n->content)) {
      flush();
      out.push_back(Delta{SharedType(type->branch()), attributes.to_attributes()});
    } else if (const auto* embed = std::get_if<EmbedContent>(&n->content)) {
      flush();
      auto value = parse_json(*embed->json);
      out.push_back(Delta{value ? std::move(*value) : Any{nullptr}, attributes.to_attributes()});
    }
  }
  flush();
  return out;
}

nlohmann::json delta_json(const std::vector<Delta>& delta) {
  auto out = nlohmann::json::array();
  for (const auto& op : delta) {
    nlohmann::json entry;
    if (const auto* text = std::get_if<std::string>(&op.insert)) {
      entry["insert"] = *text;
    } else if (const auto* embed = std::get_if<Any>(&op.insert)) {
      entry["insert"] = to_json(*embed);
    } else {
      // A nested shared type has no JSON form here and shows up as null, which keeps its place
      // among the entries.
      entry["insert"] = nullptr;
    }
    if (op.attributes.size() > 0) entry["attributes"] = to_json(Any{op.attributes});
    out.push_back(std::move(entry));
  }
  return out;
}

namespace detail {

// A cheap test made up front. Local transactions are left out, and so are changed types that are
// not texts, have no such formatting or are deleted themselves.
bool needs_formatting_cleanup(const TransactionState& remote) {
  if (remote.local) return false;
  return std::any_of(remote.changed.begin(), remote.changed.end(), [](const ChangedType& changed) {
    return is_text_kind(changed.type) && changed.type->formatted_since_declared && !changed.type->is_deleted();
  });
}

void clean_formatting(TransactionState& remote, TransactionState& tidy) {
  StructStore& store = remote.doc->store;
  // Texts that received live formatting are cleaned as a whole.
  std::vector<Branch*> whole;
  std::unordered_set<const Branch*> in_whole;
  // The set drops repeats while the vector keeps the order in which the texts were found, so the
  // final pass runs in that order.
  auto clean_whole = [&](Branch* text) {
    if (in_whole.insert(text).second) whole.push_back(text);
  };
  const StateVector after = store.state_vector();
  for (const auto& [client, clock] : after.clocks()) {
    const Clock before = remote.before_state.get(client);
    if (before == clock) continue;
    const auto& blocks = *store.blocks(client);
    // Blocks from the client's clock before the transaction onwards are the ones it added; clients
    // whose clock did not move were skipped.
    for (std::size_t i = blocks.find_index(before); i < blocks.size(); ++i) {
      const Item* item = blocks[i]->as_item();
      if (item != nullptr && !item->deleted && is_format(item)) clean_whole(item->parent);
    }
  }
  // Around deleted content only the formatting next to it is looked at.
  remote.delete_set.sort_and_merge();
  // Goes by the recorded order of clients rather than that of the delete set, so the tidying
  // deletions are made in that order.
  for (const ClientId client : remote.deletion_order) {
    const auto ranges = remote.delete_set.clients().find(client);
    if (ranges == remote.delete_set.clients().end()) continue;
    const auto& blocks = *store.blocks(client);
    for (const auto& range : ranges->second) {
      // The end is exclusive: a range at clock 10 with length 5 covers 10 to 14.
      const Clock end = range.clock + range.length;
      for (std::size_t i = blocks.find_index(range.clock);
           i < blocks.size() && blocks[i]->id().clock < end; ++i) {
        Item* item = blocks[i]->as_item();
        // Blocks that are not items have no neighbours to look at. A text already marked for the
        // whole pass is left to it.
        if (item == nullptr || !item->parent->formatted_since_declared || in_whole.contains(item->parent)) continue;
        if (is_format(item)) {
          // Deleting formatting can change what is in effect far beyond its neighbours, so looking
          // around it is not enough.
          clean_whole(item->parent);
        } else {
          cleanup_contextless_gap(tidy, item);
        }
      }
    }
  }
  // The peers clean a whole text only up to its first character.
  for (Branch* text : whole) {
    // If the walk finds nothing but deleted items and formatting, the text has no live content and
    // is left alone.
    const Item* first = text->start;
    while (first != nullptr && (first->deleted || is_format(first))) first = first->right;
    // Nothing is in effect at the start of a text, hence the empty map: a leading bold=null
    // repeats that state and is deleted, while a leading bold=true that is not overwritten stays.
    if (first != nullptr) cleanup_formatting_gap(tidy, text->start, FormatMap{});
  }
}

}  // namespace detail

}  // namespace crdt
