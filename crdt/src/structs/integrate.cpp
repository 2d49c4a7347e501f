#include "structs/integrate.hpp"

#include <algorithm>

#include <boost/container/flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include "encoding/merge.hpp"

namespace crdt::detail {

namespace {

using Blocks = StructStore::Blocks;

// Cuts the item at blocks[index] after diff units; the tail becomes a new item right
// after it in the store and in its list.
Item* split_item(TransactionState& txn, Blocks& blocks, std::size_t index, std::uint64_t diff) {
  Item* left = blocks[index]->as_item();
  const Id id = left->id();
  BlockArena& arena = txn.doc->store.arena();
  Item* right = arena.make_item(Id{id.client, id.clock + diff}, split_content(left->content, diff));
  right->left = left;
  right->set_origin(*left, id.clock + diff - 1);
  right->right = left->right;
  right->set_right_origin(left->right_origin());
  right->parent = left->parent;
  right->set_key_of(*left);
  right->deleted = left->deleted;
  right->keep = left->keep;
  if (left->has_redone) {
    const Id redone = *arena.redone(left);
    arena.set_redone(right, Id{redone.client, redone.clock + diff});
  }
  left->right = right;
  left->length = diff;
  if (right->right != nullptr) right->right->left = right;
  txn.merge_ids.push_back(right->id());
  if (right->parent_sub() && right->right == nullptr) right->parent->map.set(right->parent_sub(), right);
  blocks.insert_after(index, right);
  return right;
}

// The block ending at the id, splitting an item that straddles it.
Block* clean_end(TransactionState& txn, Id id) {
  Blocks& blocks = *txn.doc->store.blocks(id.client);
  const std::size_t index = blocks.find_index(id.clock);
  Block* block = blocks[index];
  if (id.clock != block->id().clock + block->length - 1 && block->kind == Block::Kind::Item) {
    split_item(txn, blocks, index, id.clock - block->id().clock + 1);
  }
  return block;
}

// The leftmost item of a map key's chain, or the first item of a list.
Item* first_in_parent(Branch* parent, const std::string* parent_sub) {
  if (!parent_sub) return parent->start;
  Item* item = parent->map.find(parent_sub);
  while (item != nullptr && item->left != nullptr) item = item->left;
  return item;
}

// Replaces every item below the type with a collected range, nested types included.
void collect_type_content(DocState& doc, Branch* type) {
  std::vector<Branch*> types{type};
  std::vector<Item*> items;
  while (!types.empty()) {
    Branch* branch = types.back();
    types.pop_back();
    items.clear();
    for (Item* item = branch->start; item != nullptr; item = item->right) items.push_back(item);
    branch->map.for_each([&](const std::string&, Item* item) {
      for (; item != nullptr; item = item->left) items.push_back(item);
    });
    branch->start = nullptr;
    branch->map.clear();
    branch->markers.clear();
    for (Item* item : items) {
      if (auto* nested = std::get_if<TypeContent>(&item->content); nested != nullptr && nested->branch() != nullptr) {
        nested->branch()->item = nullptr;
        types.push_back(nested->branch());
      }
      doc.store.replace(item, doc.store.arena().make_gc(item->id(), item->length));
    }
  }
}

// Drops the content of a deleted item, keeping its place in the list.
void collect_item(DocState& doc, Item* item) {
  if (auto* type = std::get_if<TypeContent>(&item->content); type != nullptr && type->branch() != nullptr) {
    collect_type_content(doc, type->branch());
  }
  item->content = DeletedContent{item->length};
}

// Appends right to left when they continue each other; right is then to be dropped.
bool merge_items(Item* left, Item* right) {
  // The tests that read only the items' own fields first: most neighbours in a client's list
  // fail one of them, and the origins are read through the document's tables.
  if (left->content.index() != right->content.index() || left->deleted != right->deleted || left->has_redone ||
      right->has_redone || left->right != right || Clock{left->clock} + left->length != right->clock) {
    return false;
  }
  if (!right->origin() || *right->origin() != left->last_id() || left->right_origin() != right->right_origin() ||
      left->id().client != right->id().client || !merge_content(left->content, right->content)) {
    return false;
  }
  if (right->keep) left->keep = true;
  // The right item is destroyed after this.
  if (!right->parent_sub()) right->parent->markers.joined(left, right, left->length);
  left->right = right->right;
  if (left->right != nullptr) left->right->left = left;
  left->length += right->length;
  return true;
}

// Joins the block at pos with as many left neighbours as continue each other; returns
// how many blocks were absorbed.
std::ptrdiff_t merge_with_lefts(Blocks& blocks, std::ptrdiff_t pos) {
  std::ptrdiff_t i = pos;
  for (; i > 0; --i) {
    Block* left = blocks[static_cast<std::size_t>(i - 1)];
    Block* right = blocks[static_cast<std::size_t>(i)];
    if (left->kind != right->kind) break;
    if (left->kind == Block::Kind::Gc) {
      left->length += right->length;
    } else {
      Item* l = left->as_item();
      Item* r = right->as_item();
      if (!merge_items(l, r)) break;
      if (r->parent_sub() && r->parent->map.find(r->parent_sub()) == r) r->parent->map.set(r->parent_sub(), l);
    }
    // The absorbed block is dropped below; keep its slot until then so indices stay put.
  }
  const std::ptrdiff_t merged = pos - i;
  if (merged > 0) {
    blocks.erase(static_cast<std::size_t>(pos + 1 - merged), static_cast<std::size_t>(pos + 1));
  }
  return merged;
}

void collect_deleted(TransactionState& txn) {
  DocState& doc = *txn.doc;
  for (const auto& [client, ranges] : txn.delete_set.clients()) {
    Blocks& blocks = *doc.store.blocks(client);
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
      const Clock end = range->clock + range->length;
      for (std::size_t i = blocks.find_index(range->clock);
           i < blocks.size() && blocks[i]->id().clock < end; ++i) {
        Item* item = blocks[i]->as_item();
        if (item != nullptr && item->deleted && !item->keep) collect_item(doc, item);
      }
    }
  }
}

void merge_deleted(TransactionState& txn) {
  DocState& doc = *txn.doc;
  for (const auto& [client, ranges] : txn.delete_set.clients()) {
    Blocks& blocks = *doc.store.blocks(client);
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
      auto i = static_cast<std::ptrdiff_t>(std::min(
          blocks.size() - 1, 1 + blocks.find_index(range->clock + range->length - 1)));
      while (i > 0 && blocks[static_cast<std::size_t>(i)]->id().clock >= range->clock) {
        i -= 1 + merge_with_lefts(blocks, i);
      }
    }
  }
}

void merge_changed(TransactionState& txn) {
  DocState& doc = *txn.doc;
  for (const auto& [client, clock] : txn.after_state.clocks()) {
    const Clock before = txn.before_state.get(client);
    if (before == clock) continue;
    Blocks& blocks = *doc.store.blocks(client);
    const auto first = static_cast<std::ptrdiff_t>(std::max<std::size_t>(blocks.find_index(before), 1));
    for (auto i = static_cast<std::ptrdiff_t>(blocks.size()) - 1; i >= first;) i -= 1 + merge_with_lefts(blocks, i);
  }
  for (auto id = txn.merge_ids.rbegin(); id != txn.merge_ids.rend(); ++id) {
    Blocks& blocks = *doc.store.blocks(id->client);
    const auto pos = static_cast<std::ptrdiff_t>(blocks.find_index(id->clock));
    if (pos + 1 < static_cast<std::ptrdiff_t>(blocks.size()) && merge_with_lefts(blocks, pos + 1) > 1) continue;
    if (pos > 0) merge_with_lefts(blocks, pos);
  }
}

// The client of a missing dependency of the item, if any. The store is taken as integration
// holds it, so that its lookups go through the writers' cache.
std::optional<ClientId> missing_dependency(StructStore& store, const ItemRecord& item,
                                           const CarriedParents& parents) {
  auto missing = [&](const MaybeId& ref) {
    return ref && ref->client != item.id.client && ref->clock >= store.state(ref->client);
  };
  if (missing(item.origin)) return item.origin->client;
  if (missing(item.right_origin)) return item.right_origin->client;
  if (item.parent == ItemRecord::kNoParent) return std::nullopt;
  if (const CarriedParent parent = parents[item.parent]; !parent.name && missing(parent.item)) return parent.item.client;
  return std::nullopt;
}

// Integrates a record whose dependencies are all present, skipping its first offset
// units (already integrated), and takes its content. Content that can no longer have a
// parent is stored as a collected range.
void integrate_record(TransactionState& txn, ItemRecord& record, std::uint64_t offset,
                      const CarriedParents& parents) {
  DocState& doc = *txn.doc;
  Item* left = nullptr;
  Item* right = nullptr;
  // Where the left neighbour ends as it is found: finding the right one may cut it shorter.
  Clock origin = 0;
  bool collected = false;
  if (record.origin) {
    Block* block = clean_end(txn, *record.origin);
    left = block->as_item();
    collected = left == nullptr;
    if (left != nullptr) origin = left->last_clock();
  }
  if (record.right_origin) {
    // The right origin is mostly the left one's neighbour still: no search then.
    Block* block = left != nullptr && left->right != nullptr && left->right->id() == *record.right_origin
                       ? left->right
                       : clean_start(txn, *record.right_origin);
    right = block->as_item();
    collected = collected || right == nullptr;
  }
  Branch* parent = nullptr;
  const std::string* parent_sub = nullptr;
  std::uint32_t key_number = 0;  // the key's, taken where the key is found
  if (!collected) {
    if (left != nullptr || right != nullptr) {
      const Item* neighbour = right != nullptr ? right : left;
      parent = neighbour->parent;
      parent_sub = neighbour->parent_sub();
      if (parent_sub) key_number = neighbour->key_number();
      // Neighbours in different lists only come from a malformed update.
      if (left != nullptr && right != nullptr &&
          (left->parent != right->parent || left->parent_sub() != right->parent_sub())) {
        parent = nullptr;
      }
    } else if (record.parent != ItemRecord::kNoParent) {
      const CarriedParent carried = parents[record.parent];
      if (carried.name) {
        parent = doc.root(*carried.name);
      } else {
        Item* holder = doc.store.find(carried.item)->as_item();
        const auto* type = holder == nullptr ? nullptr : std::get_if<TypeContent>(&holder->content);
        if (type != nullptr) parent = type->branch();
      }
      if (carried.key) {
        const auto key = doc.store.arena().numbered_key(*carried.key);
        parent_sub = key.text;
        key_number = key.number;
      }
    }
  }
  Id id = record.id;
  Content& content = record.content;
  if (offset > 0) {
    id.clock += offset;
    Block* block = clean_end(txn, Id{id.client, id.clock - 1});
    left = block->as_item();
    if (left != nullptr) origin = left->last_clock();
    content = split_content(content, offset);
    // What we already hold of this struct lies in another list only in a malformed update;
    // linking across lists would leave a map key naming an item of another key.
    if (left != nullptr && (left->parent != parent || left->parent_sub() != parent_sub)) left = nullptr;
  }
  if (parent == nullptr || (offset > 0 && left == nullptr)) {
    doc.store.push(doc.store.arena().make_gc(id, content_length(content)));
    return;
  }
  Item* item = doc.store.arena().make_item(id, std::move(content));
  item->left = left;
  if (left != nullptr) item->set_origin(*left, origin);
  item->right = right;
  if (right != nullptr) item->set_right_origin(*right);
  item->parent = parent;
  if (parent_sub) item->set_parent_sub(parent_sub, key_number);
  integrate_item(txn, item);
}

void apply_delete_set(TransactionState& txn, const DeleteSet& delete_set, DeleteSet& unapplied) {
  StructStore& store = txn.doc->store;
  for (const auto& [client, ranges] : delete_set.clients()) {
    const Clock state = store.state(client);
    Blocks* blocks = store.blocks(client);
    std::size_t near = 0;
    for (const auto& range : ranges) {
      if (range.length == 0) continue;
      const Clock end = range.clock + range.length;
      if (range.clock >= state) {
        unapplied.add(client, range.clock, range.length);
        continue;
      }
      if (state < end) unapplied.add(client, state, end - state);
      std::size_t index = blocks->find_index(range.clock, near);
      Block* block = (*blocks)[index];
      if (!block->is_deleted() && block->id().clock < range.clock) {
        split_item(txn, *blocks, index, range.clock - block->id().clock);
        ++index;
      }
      while (index < blocks->size()) {
        block = (*blocks)[index++];
        if (block->id().clock >= end) break;
        if (!block->is_deleted()) {
          if (end < block->id().clock + block->length) split_item(txn, *blocks, index - 1, end - block->id().clock);
          delete_item(txn, block->as_item());
        }
      }
      near = index - 1;
    }
  }
}

// A client's records in clock order; those from next on are still to be looked at.
struct Queue {
  StructRecords records;
  std::size_t next = 0;
};
// Clients from the highest id down, side by side: a record's dependency on another client is
// found by a search of these, which a board of hundreds of clients makes for most records.
using Queues = boost::container::flat_map<ClientId, Queue, std::greater<>>;

// What a pass over the queues could not integrate, and for each client it waits on the
// clock that client's state must pass.
struct Waiting {
  std::vector<ClientStructs> structs;
  CarriedParents parents;
  std::map<ClientId, Clock> missing;
};

// One pass in the peers' order, which decides what integrates now and what waits: clients
// from the highest id down, each in clock order. A record that depends on another client
// of the update waits while that client's records are tried one at a time. A record that
// cannot be integrated sets aside the rest of its client and of every client whose record
// waited for it: none of them is tried again before a later update.
Waiting integrate_queues(TransactionState& txn, Queues& queues, const CarriedParents& parents) {
  StructStore& store = txn.doc->store;
  Waiting out;
  struct Held {
    ClientId client;
    Queue* queue;
    std::size_t index;
  };
  std::vector<Held> held;
  auto set_aside = [&](ClientId client, Clock missing) {
    const auto [it, fresh] = out.missing.try_emplace(client, missing);
    if (!fresh) it->second = std::min(it->second, missing);
    for (const auto& [waiting, waiting_queue, index] : held) {
      Queue& queue = *waiting_queue;
      if (index >= queue.records.size()) continue;
      ClientStructs rest{waiting, {}};
      for (std::size_t i = index; i < queue.records.size(); ++i) {
        if (std::holds_alternative<SkipRecord>(queue.records[i])) continue;
        move_parent(queue.records[i], parents, out.parents);
        rest.structs.push_back(std::move(queue.records[i]));
      }
      queue.records.truncate(index);
      queue.next = index;
      out.structs.push_back(std::move(rest));
    }
    held.clear();
  };
  for (auto& [first, own] : queues) {
    for (;;) {
      ClientId client = first;
      Queue* queue = &own;
      std::size_t index = own.next;
      if (!held.empty()) {
        client = held.back().client;
        queue = held.back().queue;
        index = held.back().index;
        held.pop_back();
      } else if (own.next < own.records.size()) {
        ++own.next;
      } else {
        break;
      }
      for (;;) {
        StructRecord& record = queue->records[index];
        if (std::holds_alternative<SkipRecord>(record)) break;
        const Id id = record_id(record);
        const Clock state = store.state(client);
        if (id.clock > state) {
          held.push_back(Held{client, queue, index});
          set_aside(client, id.clock - 1);
          break;
        }
        auto* item = std::get_if<ItemRecord>(&record);
        if (const auto missing = item == nullptr ? std::nullopt : missing_dependency(store, *item, parents)) {
          held.push_back(Held{client, queue, index});
          const auto dependency = queues.find(*missing);
          if (dependency == queues.end() || dependency->second.next >= dependency->second.records.size()) {
            set_aside(*missing, store.state(*missing));
            break;
          }
          client = *missing;
          queue = &dependency->second;
          index = queue->next++;
          continue;
        }
        const std::uint64_t offset = state - id.clock;
        if (offset < record_length(record)) {
          if (item != nullptr) {
            integrate_record(txn, *item, offset, parents);
          } else {
            store.push(store.arena().make_gc(Id{client, state}, record_length(record) - offset));
          }
        }
        break;
      }
    }
  }
  return out;
}

Queues queue_records(std::vector<ClientStructs> sections) {
  // Stable: the sections of one client keep their order. Updates come sorted.
  if (!std::ranges::is_sorted(sections, std::greater<>{}, &ClientStructs::client)) {
    std::ranges::stable_sort(sections, std::greater<>{}, &ClientStructs::client);
  }
  Queues::sequence_type queues;
  queues.reserve(sections.size());
  for (auto& section : sections) {
    if (section.structs.empty()) continue;
    if (queues.empty() || queues.back().first != section.client) {
      queues.emplace_back(section.client, Queue{std::move(section.structs), 0});
      continue;
    }
    auto& queue = queues.back().second.records;
    const bool in_order = record_id(queue.back()).clock <= record_id(section.structs.front()).clock;
    for (auto& record : section.structs) queue.push_back(std::move(record));
    if (!in_order) {
      std::stable_sort(queue.begin(), queue.end(), [](const StructRecord& a, const StructRecord& b) {
        return record_id(a).clock < record_id(b).clock;
      });
    }
  }
  Queues out;
  out.adopt_sequence(boost::container::ordered_unique_range, std::move(queues));
  return out;
}

std::size_t range_count(const DeleteSet& delete_set) {
  std::size_t count = 0;
  for (const auto& [client, ranges] : delete_set.clients()) count += ranges.size();
  return count;
}

// Integrates the item; the index counts the live countable units before its place when
// the caller knows it.
Item* integrate(TransactionState& txn, Item* item, std::optional<std::uint64_t> index) {
  DocState& doc = *txn.doc;
  Branch* parent = item->parent;
  const std::string* const key = item->parent_sub();
  // The first item of the list or of the key's chain, looked up once: a key's is a search
  // of its map, and nothing below moves it before the item is linked.
  std::optional<Item*> first;
  const auto first_item = [&] {
    if (!first) first = first_in_parent(parent, key);
    return *first;
  };
  // Concurrent insertions between the same neighbours: walk them and find this item's
  // place. Items from lower clients go left of items with the same origin; an item whose
  // origin lies among the items already passed stays on the side of its origin.
  if ((item->left == nullptr && (item->right == nullptr || item->right->left != nullptr)) ||
      (item->left != nullptr && item->left->right != item->right)) {
    Item* left = item->left;
    Item* o = left != nullptr ? left->right : first_item();
    boost::unordered_flat_set<const Block*> conflicting;
    boost::unordered_flat_set<const Block*> before_origin;
    while (o != nullptr && o != item->right) {
      before_origin.insert(o);
      conflicting.insert(o);
      if (item->origin() == o->origin()) {
        if (o->id().client < item->id().client) {
          left = o;
          conflicting.clear();
        } else if (item->right_origin() == o->right_origin()) {
          break;
        }
      } else if (const Block* o_origin = o->origin() ? doc.store.find(*o->origin()) : nullptr;
                 o_origin != nullptr && before_origin.contains(o_origin)) {
        if (!conflicting.contains(o_origin)) {
          left = o;
          conflicting.clear();
        }
      } else {
        break;
      }
      o = o->right;
    }
    item->left = left;
  }
  if (item->left != nullptr) {
    item->right = item->left->right;
    item->left->right = item;
  } else {
    Item* right = first_item();
    if (!key) parent->start = item;
    item->right = right;
  }
  if (item->right != nullptr) {
    item->right->left = item;
  } else if (key) {
    // A key whose chain was found empty above is new to the map.
    if (first && *first == nullptr) {
      parent->map.add(item);
    } else {
      parent->map.set(key, item);
    }
    if (item->left != nullptr) delete_item(txn, item->left);  // the previous value of the key
  }
  if (!key && item->countable() && !item->deleted) {
    parent->length += item->length;
    if (index) {
      parent->markers.inserted(*index, item->length);
    } else {
      parent->markers.clear();
    }
  }
  doc.store.push(item);
  if (auto* type = std::get_if<TypeContent>(&item->content)) {
    type->set_branch(doc.new_branch(type->kind(), item));
  } else if (std::holds_alternative<DeletedContent>(item->content)) {
    item->deleted = true;
    txn.add_deleted(item->id().client, item->id().clock, item->length);
  } else if (auto* mark = std::get_if<FormatContent>(&item->content)) {
    if (mark->held_apart()) mark->share(doc.store.arena().format(*mark));
    parent->has_formatting = true;
    parent->formatted_since_declared = true;
  }
  txn.add_changed(parent, key);
  // Content under a deleted type, and a key value that lost to a concurrent one, arrive
  // deleted.
  if (parent->is_deleted() || (key && item->right != nullptr)) delete_item(txn, item);
  return item;
}

}  // namespace

Block* clean_start(TransactionState& txn, Id id) {
  Blocks& blocks = *txn.doc->store.blocks(id.client);
  const std::size_t index = blocks.find_index(id.clock);
  Block* block = blocks[index];
  if (block->id().clock < id.clock && block->kind == Block::Kind::Item) {
    return split_item(txn, blocks, index, id.clock - block->id().clock);
  }
  return block;
}

Item* split_at(TransactionState& txn, Item* item, std::uint64_t offset) {
  return clean_start(txn, Id{item->id().client, item->id().clock + offset})->as_item();
}

Item* insert_list_item(TransactionState& txn, Branch* parent, Item* left, Item* right, Content content,
                       std::uint64_t index) {
  DocState& doc = *txn.doc;
  Item* item = doc.store.arena().make_item(Id{doc.client_id, doc.store.state(doc.client_id)}, std::move(content));
  item->left = left;
  if (left != nullptr) item->set_origin(*left, left->last_clock());
  item->right = right;
  if (right != nullptr) item->set_right_origin(*right);
  item->parent = parent;
  return integrate(txn, item, index);
}

Item* integrate_item(TransactionState& txn, Item* item) { return integrate(txn, item, std::nullopt); }

Item* insert_map_item(TransactionState& txn, Branch* parent, const std::string& key, Content content) {
  DocState& doc = *txn.doc;
  const auto copy = doc.store.arena().numbered_key(key);
  Item* left = parent->map.find(copy.text);
  Item* item = doc.store.arena().make_item(Id{doc.client_id, doc.store.state(doc.client_id)}, std::move(content));
  item->left = left;
  if (left != nullptr) item->set_origin(*left, left->last_clock());
  item->parent = parent;
  item->set_parent_sub(copy.text, copy.number);
  return integrate_item(txn, item);
}

void delete_item(TransactionState& txn, Item* first, std::optional<std::uint64_t> index) {
  // Marks one item deleted; returns its type when it holds one, whose content goes too.
  auto mark = [&](Item* item) -> Branch* {
    if (item->countable() && !item->parent_sub()) {
      item->parent->length -= item->length;
      if (item == first && index) {
        item->parent->markers.removed(item, *index);
      } else {
        item->parent->markers.clear();
      }
    }
    item->deleted = true;
    txn.add_deleted(item->id().client, item->id().clock, item->length);
    txn.add_changed(item->parent, item->parent_sub());
    const auto* type = std::get_if<TypeContent>(&item->content);
    return type == nullptr ? nullptr : type->branch();
  };
  if (first->deleted) return;
  // Depth first, the list before the map, as a recursion would go: content deleted earlier
  // is remembered for joining in exactly this order, and the order decides what joins.
  struct Frame {
    Branch* branch;
    Item* next;
    std::size_t next_key;
  };
  std::vector<Frame> stack;
  if (Branch* branch = mark(first)) stack.push_back(Frame{branch, branch->start, 0});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    Item* child = nullptr;
    if (frame.next != nullptr) {
      child = frame.next;
      frame.next = child->right;
    } else if (frame.next_key < frame.branch->map.size()) {
      child = frame.branch->map.item_at(frame.next_key++);
    } else {
      stack.pop_back();
      continue;
    }
    if (!child->deleted) {
      if (Branch* branch = mark(child)) stack.push_back(Frame{branch, branch->start, 0});
    } else if (child->id().clock < txn.before_state.get(child->id().client)) {
      txn.merge_ids.push_back(child->id());
    }
  }
}

namespace {

// Deletions of content not yet here wait with those that waited before; all that waited
// are tried again first.
void apply_waiting_deletions(TransactionState& txn, DeleteSet unapplied) {
  Pending& pending = txn.doc->pending;
  if (!pending.delete_set.empty()) apply_delete_set(txn, std::exchange(pending.delete_set, DeleteSet{}), unapplied);
  unapplied.sort_and_merge();
  pending.delete_set = std::move(unapplied);
}

// Structs left waiting join those that waited before, each client waiting on the earliest
// clock any of them needs. What is left waits as an update of its own, clients from the
// highest down: the order the merge meets them in decides which of two structs at one
// clock it keeps.
void add_waiting(Pending& pending, Waiting waiting) {
  if (waiting.structs.empty()) return;
  std::ranges::stable_sort(waiting.structs, std::greater<>{}, &ClientStructs::client);
  if (pending.structs.empty()) {
    pending.structs = std::move(waiting.structs);
    pending.parents = std::move(waiting.parents);
    pending.missing = std::move(waiting.missing);
    return;
  }
  for (const auto& [client, clock] : waiting.missing) {
    const auto [it, fresh] = pending.missing.try_emplace(client, clock);
    if (!fresh) it->second = std::min(it->second, clock);
  }
  std::vector<Update> parts;
  parts.push_back(Update{std::move(pending.structs), std::move(pending.parents), {}});
  parts.push_back(Update{std::move(waiting.structs), std::move(waiting.parents), {}});
  Update merged = merge_updates(std::move(parts));
  pending.structs = std::move(merged.clients);
  pending.parents = std::move(merged.parents);
}

// Whether the clients the update and the structs that wait may bring, and the document's
// own, leave the document within the clients it numbers. A bound from their counts settles it for all but updates
// of hundreds of thousands of structs, which are counted client by client.
bool clients_fit(const DocState& doc, const Update& update) {
  const ClientTable& table = doc.store.arena().clients();
  const auto bound = [](const std::vector<ClientStructs>& sections) {
    std::size_t count = sections.size();
    for (const auto& section : sections) count += 2 * section.structs.size();
    return count;
  };
  if (table.size() + 1 + bound(update.clients) + bound(doc.pending.structs) <= ClientTable::kMostClients) return true;
  boost::unordered_flat_set<ClientId> fresh;
  const auto note = [&](const MaybeId& id) {
    if (id && !table.contains(id->client)) fresh.insert(id->client);
  };
  note(Id{doc.client_id, 0});
  for (const auto* sections : {&update.clients, &doc.pending.structs}) {
    for (const auto& section : *sections) {
      note(Id{section.client, 0});
      for (const StructRecord& record : section.structs) {
        if (const auto* item = std::get_if<ItemRecord>(&record)) {
          note(item->origin);
          note(item->right_origin);
        }
      }
    }
  }
  return table.size() + fresh.size() <= ClientTable::kMostClients;
}

}  // namespace

std::expected<void, Error> apply_update(TransactionState& txn, Update update) {
  // Refused before anything changes: a document holds clocks in 32 bits and numbers its
  // clients in 20.
  for (const auto& section : update.clients) {
    if (section.structs.empty()) continue;
    const StructRecord& last = section.structs.back();
    if (record_id(last).clock + record_length(last) > kMaxUpdateClock) return std::unexpected(Error::ClockBeyondDocument);
  }
  if (!clients_fit(*txn.doc, update)) return std::unexpected(Error::TooManyClients);
  // Room for the structs each client's list gains, made once: a large update would grow
  // the lists step by step and leave them a third empty.
  for (const auto& section : update.clients) {
    const Clock state = txn.doc->store.state(section.client);
    const auto fresh = std::ranges::count_if(section.structs, [&](const StructRecord& record) {
      return !std::holds_alternative<SkipRecord>(record) && record_id(record).clock >= state;
    });
    if (fresh > 0) txn.doc->store.reserve(section.client, static_cast<std::size_t>(fresh));
  }
  txn.local = false;
  DocState& doc = *txn.doc;
  Pending& pending = doc.pending;
  // The peers' order, which decides what integrates in which transaction and so which
  // formatting is cleaned up after it: the update's structs; then its deletions and those
  // that waited; then, only if the update moved a state that waiting structs need past
  // their missing clock, those structs once more as an update of their own, and the
  // waiting deletions again.
  Queues arriving = queue_records(std::move(update.clients));
  Waiting rest = integrate_queues(txn, arriving, update.parents);
  const bool retry = !pending.structs.empty() &&
                     std::ranges::any_of(pending.missing, [&](const auto& missing) {
                       return missing.second < doc.store.state(missing.first);
                     });
  add_waiting(pending, std::move(rest));
  DeleteSet unapplied;
  apply_delete_set(txn, update.delete_set, unapplied);
  apply_waiting_deletions(txn, std::move(unapplied));
  if (retry) {
    pending.missing.clear();
    Queues waiting = queue_records(std::exchange(pending.structs, {}));
    auto parents = std::exchange(pending.parents, {});
    add_waiting(pending, integrate_queues(txn, waiting, parents));
    apply_waiting_deletions(txn, DeleteSet{});
  }

  std::expected<void, Error> result;
  pending.struct_count = 0;
  for (const auto& section : pending.structs) pending.struct_count += section.structs.size();
  if (pending.struct_count > kMaxPendingStructs) {
    pending.structs.clear();
    pending.parents.clear();
    pending.missing.clear();
    pending.struct_count = 0;
    result = std::unexpected(Error::TooManyPending);
  }
  if (range_count(pending.delete_set) > kMaxPendingDeleteRanges) {
    pending.delete_set = DeleteSet{};
    result = std::unexpected(Error::TooManyPending);
  }
  return result;
}

void seal(TransactionState& txn) {
  txn.delete_set.sort_and_merge();
  txn.after_state = txn.doc->store.state_vector();
}

void cleanup(TransactionState& txn) {
  collect_deleted(txn);
  merge_deleted(txn);
  merge_changed(txn);
}

}  // namespace crdt::detail
