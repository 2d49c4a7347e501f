/*
 * Records the changes that tracked transactions make within one shared type as steps, and reverts
 * or repeats them. An observer that runs before collection turns each such transaction into a step
 * holding its inserted and deleted ranges, and flags the deleted items to be kept. Undo and redo
 * both go through pop, which deletes what a step inserted and recreates what it deleted. The
 * commit of that transaction comes back into record, where the undoing_ and redoing_ flags choose
 * the stack for the opposite step. Restored content is always a new item, so older steps find it
 * by following the links from the items it replaced.
 */
#include <crdt/undo_manager.hpp>

#include <algorithm>
#include <chrono>
#include <optional>
#include <unordered_set>

#include "utils/doc_state.hpp"
#include "structs/integrate.hpp"

namespace crdt {

namespace {

using detail::DocState;
using detail::TransactionState;

// Whether the type is the scope or lies below it.
bool within(const Branch* scope, const Branch* type) {
  // Climbs from the type to the item that holds it and on to that item's parent. A root type has
  // no item, which ends the climb; the scope counts as lying within itself.
  for (; type != nullptr; type = type->item == nullptr ? nullptr : static_cast<Branch*>(type->item->parent)) {
    if (type == scope) return true;
  }
  return false;
}

bool in_scope(const Branch* scope, const Item* item) { return within(scope, item->parent); }

bool changed_in_scope(const Branch* scope, const TransactionState& txn) {
  return std::ranges::any_of(txn.changed, [&](const detail::ChangedType& changed) { return within(scope, changed.type); });
}

// Sets the flag on the item and on the items holding its ancestors, so that a restored
// item finds its parents again.
void keep_item(Item* item, bool keep) {
  // Stops at the first item whose flag already has the wanted value, taking its ancestors to have
  // it too. Clearing therefore climbs as well, up to the first ancestor not flagged.
  while (item != nullptr && item->keep != keep) {
    item->keep = keep;
    item = item->parent->item;
  }
}

DeleteSet merged(const DeleteSet& a, const DeleteSet& b) {
  DeleteSet out;
  for (const DeleteSet* set : {&a, &b}) {
    for (const auto& [client, ranges] : set->clients()) {
      for (const DeleteRange& range : ranges) out.add(client, range.clock, range.length);
    }
  }
  out.sort_and_merge();
  return out;
}

// Needs ranges sorted by clock and not overlapping, as only the last range starting at or before
// the clock is tested. With ranges 3 to 5 and 10 to 14, ends excluded, clock 12 is found in the
// second, while 7 falls past the end of the first.
bool contains(const DeleteSet& set, Id id) {
  const auto found = set.clients().find(id.client);
  if (found == set.clients().end()) return false;
  const auto& ranges = found->second;
  auto after = std::ranges::upper_bound(ranges, id.clock, {}, &DeleteRange::clock);
  return after != ranges.begin() && id.clock < std::prev(after)->clock + std::prev(after)->length;
}

// Visits the items overlapping the ranges, without splitting any.
template <typename F>
void for_each_item(StructStore& store, const DeleteSet& set, F&& visit) {
  for (const auto& [client, ranges] : set.clients()) {
    StructStore::Blocks* blocks = store.blocks(client);
    if (blocks == nullptr) continue;
    const Clock state = store.state(client);
    for (const DeleteRange& range : ranges) {
      // A range may name clocks the store has not reached, where there is no block to find.
      if (range.clock >= state) continue;
      const Clock end = range.clock + range.length;
      // The first block may begin before the range, so the visitor can get an item that is only
      // partly covered. Blocks that are no longer items are passed over.
      for (std::size_t i = blocks->find_index(range.clock);
           i < blocks->size() && (*blocks)[i]->id().clock < end; ++i) {
        if (Item* item = (*blocks)[i]->as_item()) visit(item);
      }
    }
  }
}

// The items covering exactly the ranges, splitting those that straddle a range's ends;
// the clients in the given order, then the others.
std::vector<Item*> items_in(TransactionState& txn, const DeleteSet& set, const std::vector<ClientId>& order = {}) {
  std::vector<Item*> out;
  StructStore& store = txn.doc->store;
  std::vector<ClientId> clients;
  for (const ClientId client : order) {
    if (set.clients().contains(client) && std::ranges::find(clients, client) == clients.end()) clients.push_back(client);
  }
  for (const auto& [client, ranges] : set.clients()) {
    if (std::ranges::find(clients, client) == clients.end()) clients.push_back(client);
  }
  for (const ClientId client : clients) {
    const auto& ranges = set.clients().find(client)->second;
    if (store.blocks(client) == nullptr) continue;
    const Clock state = store.state(client);
    for (const DeleteRange& range : ranges) {
      // Cut to what the store holds: a range from 8 of length 5 with a state of 10 ends at 10. No
      // block starts at the state itself, so that end needs no split.
      const Clock end = std::min(range.clock + range.length, state);
      if (range.clock >= end) continue;
      detail::clean_start(txn, Id{client, range.clock});
      if (end < state) detail::clean_start(txn, Id{client, end});
      // Looked up after both splits, so that the search finds the pieces they made.
      const StructStore::Blocks& blocks = *store.blocks(client);
      for (std::size_t i = blocks.find_index(range.clock);
           i < blocks.size() && blocks[i]->id().clock < end; ++i) {
        if (Item* item = blocks[i]->as_item()) out.push_back(item);
      }
    }
  }
  return out;
}

// The item that restored this one, if any; none once collected.
Item* restorer(TransactionState& txn, const Item* item) {
  const MaybeId redone = txn.doc->store.arena().redone(item);
  // The link is an id, which may by now lie inside a larger block; splitting there yields an item
  // that begins exactly at it.
  return redone ? detail::clean_start(txn, *redone)->as_item() : nullptr;
}

// The item that restored this one, its own restorer first; none once collected.
Item* follow_redone(TransactionState& txn, Item* item) {
  while (item != nullptr && item->has_redone) item = restorer(txn, item);
  return item;
}

// Restores a deleted item as a new item at its old place (restoring its deleted parents
// first when they are to be restored too); none when that is no longer possible.
Item* redo_item(TransactionState& txn, Item* item, const std::unordered_set<Item*>& to_redo,
                const DeleteSet& insertions) {
  // Restoring an item twice would duplicate its content, so an earlier restorer is returned
  // instead. This also serves a parent that the recursion below restored before its own turn came.
  if (item->has_redone) return restorer(txn, item);
  Item* parent_item = item->parent->item;
  if (parent_item == nullptr && item->parent->item_id()) return nullptr;  // the parent was collected
  if (parent_item != nullptr && parent_item->deleted) {
    // A deleted parent not yet restored must belong to the same step and be restorable itself;
    // otherwise the child would have no visible place to go.
    if (!parent_item->has_redone &&
        (!to_redo.contains(parent_item) || redo_item(txn, parent_item, to_redo, insertions) == nullptr)) {
      return nullptr;
    }
    parent_item = follow_redone(txn, parent_item);
    if (parent_item == nullptr) return nullptr;
  }
  // A restored parent holds a new, empty branch, so the child must go there and not into the
  // branch of the deleted one.
  Branch* parent = item->parent;
  if (parent_item != nullptr) {
    const auto* type = std::get_if<TypeContent>(&parent_item->content);
    if (type == nullptr || type->branch() == nullptr) return nullptr;
    parent = type->branch();
  }
  // A neighbour, or the item that restored it under the current parent.
  auto trace = [&](Item* start) {
    // Follows the chain of restorers until one lies under the current parent. Null means that this
    // neighbour has no counterpart there, and the caller tries the next one out.
    Item* found = start;
    while (found != nullptr && found->parent->item != parent_item) {
      found = restorer(txn, found);
    }
    return found;
  };
  Item* left = nullptr;
  Item* right = nullptr;
  if (!item->parent_sub()) {
    for (Item* candidate = item->left; candidate != nullptr; candidate = candidate->left) {
      if ((left = trace(candidate)) != nullptr) break;
    }
    // Starts at the item itself: under an unchanged parent it is its own match, so the new item
    // lands directly before the deleted one and after its left neighbour.
    for (Item* candidate = item; candidate != nullptr; candidate = candidate->right) {
      if ((right = trace(candidate)) != nullptr) break;
    }
  } else if (item->right != nullptr) {
    // Later values of the key that this step wrote or that were restored give way; a
    // later value from anyone else wins.
    left = item;
    // Walks the later values of the key. If the item is followed by B from this step, left moves
    // to B; if C from someone else follows B, the walk stops there and the test below gives up the
    // restore.
    while (left != nullptr && left->right != nullptr &&
           (left->right->has_redone || contains(insertions, left->right->id()))) {
      left = follow_redone(txn, left->right);
    }
    if (left != nullptr && left->right != nullptr) return nullptr;
  } else {
    // The item is the last value in its own chain, but the parent may be a restored one, so the
    // left neighbour is looked up in the parent now in use.
    left = parent->map.find(item->parent_sub());
  }
  DocState& doc = *txn.doc;
  // The next free clock of this document's own client, whoever wrote the deleted item.
  const Id id{doc.client_id, doc.store.state(doc.client_id)};
  Item* fresh = doc.store.arena().make_item(id, Content(item->content));  // a type's copy starts empty
  fresh->left = left;
  // The origin names the last unit of the left neighbour, the right origin the first unit of the
  // right one, so the new item sits between the two even when they span several units.
  if (left != nullptr) fresh->set_origin(left->last_id());
  fresh->right = right;
  if (right != nullptr) fresh->set_right_origin(right->id());
  fresh->parent = parent;
  fresh->set_key_of(*item);
  // From here on later steps that still name the old item reach the new one through this link.
  doc.store.arena().set_redone(item, id);
  Item* restored = detail::integrate_item(txn, fresh);
  keep_item(restored, true);
  return restored;
}

// A key the step set to the value it already held: the value the step replaced, equal to
// its own. Undoing such a write changes nothing here but would, as a new write, override a
// concurrent change of the key that has not arrived yet; it is left as it is.
const Item* unchanged_by(const Item* inserted, const StackItem& step) {
  // For a key, left is the value written before. It must have been deleted by this step but not
  // inserted by it: of two writes within one step, the first is no earlier state to return to.
  const Item* replaced = inserted->left;
  if (!inserted->parent_sub() || inserted->deleted || replaced == nullptr || !replaced->deleted ||
      !contains(step.deletions, replaced->id()) || contains(step.insertions, replaced->id())) {
    return nullptr;
  }
  const auto* now = std::get_if<AnyContent>(&inserted->content);
  const auto* was = std::get_if<AnyContent>(&replaced->content);
  // Only single plain values are compared; a type or other content under the key is undone as
  // usual.
  if (now == nullptr || was == nullptr || now->values.size() != 1 || was->values.size() != 1) return nullptr;
  return now->values[0] == was->values[0] ? replaced : nullptr;
}

std::uint64_t wall_clock_ms() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace

UndoManager::UndoManager(Doc& doc, const SharedType& scope, Options options)
    : UndoManager(doc, scope, std::move(options), {}, {}) {}

UndoManager::UndoManager(Doc& doc, const SharedType& scope, Options options, std::vector<StackItem> undo_stack,
                         std::vector<StackItem> redo_stack)
    : doc_(&doc),
      scope_(detail::Access::branch(scope)),
      options_(std::move(options)),
      undo_stack_(std::move(undo_stack)),
      redo_stack_(std::move(redo_stack)) {
  if (!options_.clock) options_.clock = wall_clock_ms;
  // Steps handed in from outside name deleted items that may not carry the keep flag, so it is set
  // before a later collection could drop their content.
  if (auto txn = doc_->read()) {
    for (const auto* stack : {&undo_stack_, &redo_stack_}) {
      for (const StackItem& item : *stack) {
        for_each_item(detail::Access::doc(*txn).store, item.deletions, [&](Item* deleted) {
          if (in_scope(scope_, deleted)) keep_item(deleted, true);
        });
      }
    }
  }
  // The callback holds this object's address. It runs before collection, in time for record to
  // flag what the transaction deleted.
  subscription_ = doc_->observe_before_cleanup([this](const Transaction& txn) { record(txn); });
}

UndoManager::~UndoManager() = default;

bool UndoManager::undo() {
  // The flag must span the whole of pop, because record reads it during the commit inside.
  undoing_ = true;
  const bool changed = pop(undo_stack_);
  undoing_ = false;
  return changed;
}

bool UndoManager::redo() {
  redoing_ = true;
  const bool changed = pop(redo_stack_);
  redoing_ = false;
  return changed;
}

void UndoManager::clear() {
  // Inside a transaction the flags stay: the content is merely kept longer.
  if (auto txn = doc_->read()) {
    for (const auto* stack : {&undo_stack_, &redo_stack_}) {
      for (const StackItem& item : *stack) release(detail::Access::doc(*txn).store, item);
    }
  }
  undo_stack_.clear();
  redo_stack_.clear();
}

// Clears the flag only within the scope, matching where record sets it; the deletions of a step
// may also cover items outside.
void UndoManager::release(StructStore& store, const StackItem& item) const {
  for_each_item(store, item.deletions, [&](Item* deleted) {
    if (in_scope(scope_, deleted)) keep_item(deleted, false);
  });
}

void UndoManager::record(const Transaction& txn) {
  const Origin& origin = txn.origin();
  const bool tracked = origin == this->origin() || std::ranges::find(options_.tracked_origins, origin) !=
                                                        options_.tracked_origins.end();
  // A transaction from another origin, or one that left the scope untouched, makes no step and
  // leaves the redo stack as it was.
  if (!tracked || !changed_in_scope(scope_, detail::Access::state(txn))) return;
  StructStore& store = detail::Access::doc(txn).store;
  const bool undoing = undoing_;
  const bool redoing = redoing_;
  std::vector<StackItem>& stack = undoing ? redo_stack_ : undo_stack_;
  if (undoing) {
    stop_capturing();
  } else if (!redoing) {
    // A fresh edit makes the undone steps unreachable. Their items are released first, as the
    // ranges naming them go with the stack.
    for (const StackItem& item : redo_stack_) release(store, item);
    redo_stack_.clear();
  }
  DeleteSet insertions;
  for (const auto& [client, clock] : txn.after_state().clocks()) {
    const Clock before = txn.before_state().get(client);
    // A client that went from clock 5 to 9 gives a range from 5 of length 4.
    if (clock > before) insertions.add(client, before, clock - before);
  }
  insertions.sort_and_merge();
  const std::uint64_t now = options_.clock();
  // Edits close in time join the last step. With a timeout of 500 and a last change at 1000, one
  // at 1499 joins and one at 1500 starts a new step. The first time test guards the unsigned
  // subtraction against a clock that went backwards.
  const bool grow = !undoing && !redoing && !stack.empty() && last_change_ &&
                    now >= *last_change_ && now - *last_change_ < options_.capture_timeout_ms;
  if (grow) {
    StackItem& last = stack.back();
    last.deletions = merged(last.deletions, txn.delete_set());
    last.insertions = merged(last.insertions, insertions);
    // Keeps the order in which clients first appear, since items_in restores content in that
    // order.
    for (const ClientId client : detail::Access::state(txn).deletion_order) {
      if (std::ranges::find(last.deletion_order, client) == last.deletion_order.end()) last.deletion_order.push_back(client);
    }
  } else {
    // A step that reverts a popped one describes the same change: it starts with its meta.
    nlohmann::json meta = popping_ != nullptr ? popping_->meta : nlohmann::json::object();
    stack.push_back(
        StackItem{std::move(insertions), txn.delete_set(), detail::Access::state(txn).deletion_order, std::move(meta)});
  }
  // Undo and redo do not count as edits and so never extend the time for joining.
  if (!undoing && !redoing) last_change_ = now;
  for_each_item(store, txn.delete_set(), [&](Item* deleted) {
    if (in_scope(scope_, deleted)) keep_item(deleted, true);
  });
  // Built after the step is stored and its items are flagged, so a callback sees the finished
  // step. For an ordinary edit popping_ is null.
  const StackEvent event{stack.back(), undoing ? StackKind::Redo : StackKind::Undo, origin, popping_};
  const auto& callback = grow ? on_updated_ : on_added_;
  if (callback) callback(event);
}

bool UndoManager::pop(std::vector<StackItem>& stack) {
  // When no transaction can be opened, the stack is left untouched and the step can still be
  // undone later.
  auto txn = doc_->transact(origin());
  if (!txn) return false;
  TransactionState& state = detail::Access::state(*txn);
  bool changed = false;
  std::optional<StackItem> popped;
  // A step is removed even if it changes nothing, for instance when others have already deleted
  // all it inserted. The loop then goes on to the next one only if pass_over_unchanged is set.
  while (!stack.empty() && !changed) {
    popped = std::move(stack.back());
    stack.pop_back();
    std::vector<Item*> to_delete;
    std::unordered_set<const Item*> kept;
    for (Item* inserted : items_in(state, popped->insertions)) {
      // What the step inserted may have been deleted and restored since; the item to remove is
      // then the latest restorer, not the one recorded.
      Item* current = follow_redone(state, inserted);
      if (current == nullptr || current->deleted || !in_scope(scope_, current)) continue;
      if (const Item* replaced = current == inserted ? unchanged_by(inserted, *popped) : nullptr) {
        kept.insert(replaced);
        continue;
      }
      to_delete.push_back(current);
    }
    std::vector<Item*> to_redo;
    std::unordered_set<Item*> redo_set;
    for (Item* deleted : items_in(state, popped->deletions, popped->deletion_order)) {
      // An item both inserted and deleted by the step was there neither before nor after it, so it
      // is not brought back. Values replaced by an equal one stay deleted, as their successor
      // remains.
      if (in_scope(scope_, deleted) && !contains(popped->insertions, deleted->id()) && !kept.contains(deleted) &&
          redo_set.insert(deleted).second) {
        to_redo.push_back(deleted);
      }
    }
    // The call stands before the or, so each item is restored even once changed is true; the other
    // order would skip the rest after the first success.
    for (Item* item : to_redo) changed = redo_item(state, item, redo_set, popped->insertions) != nullptr || changed;
    // Deletes from the last item to the first, the reverse of the order in which they were
    // gathered.
    for (auto item = to_delete.rbegin(); item != to_delete.rend(); ++item) {
      detail::delete_item(state, *item);
      changed = true;
    }
    if (!options_.pass_over_unchanged) break;
  }
  // Points into the local step for the length of the commit, so that record can pass on its meta,
  // and is cleared before that step goes out of scope.
  popping_ = changed ? &*popped : nullptr;
  txn->commit();
  popping_ = nullptr;
  return changed;
}

}  // namespace crdt
