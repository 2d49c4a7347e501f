/*
 * Finds and creates the types of a document and records what a transaction changes and deletes.
 * Types are built in raw slots of a slab, which is why the destructor ends each of them by hand.
 */
#include "utils/doc_state.hpp"

#include <algorithm>
#include <new>

#include "structs/block.hpp"

namespace crdt::detail {

DocState::~DocState() {
  branches.for_each_taken([](std::byte* slot) { std::launder(reinterpret_cast<Branch*>(slot))->~Branch(); });
}

Branch* DocState::root(std::string_view name) {
  if (last_root != nullptr && *last_root->root_name() == name) return last_root;
  if (const auto it = roots.find(name); it != roots.end()) return last_root = it->second;
  Branch* out = new (branches.take()) Branch();
  // The branch's name is the address of the map's own key. Nodes of a std::map do not move, so it
  // stays valid as more roots are added.
  out->set_name(store.arena().tables().keys.add(&roots.emplace(std::string(name), out).first->first));
  return last_root = out;
}

Observers& DocState::observed() {
  if (!observers) observers = std::make_shared<Observers>();
  return *observers;
}

Branch* DocState::new_branch(wire::TypeRef kind, Item* holder) {
  Branch* branch = new (branches.take()) Branch();
  branch->kind = kind;
  branch->item = holder;
  branch->set_item_id(holder->id());
  if (const auto* type = std::get_if<TypeContent>(&holder->content); type != nullptr && type->has_name()) {
    branch->set_name(store.arena().numbered_key(type->node_name()).number);
  }
  return branch;
}

void TransactionState::add_changed(Branch* type, const std::string* key) {
  // A root has no item id, so it skips these checks and its changes are always recorded.
  if (const MaybeId holder_id = type->item_id()) {
    // In a document that held nothing before, every type below a root is new.
    if (before_state.clocks().empty()) return;
    const Item* holder = type->item;
    // A clock at or past the earlier state means the holder is new: with a state of 5, clock 4
    // existed before and clock 5 did not.
    if (holder == nullptr || holder->deleted || holder_id->clock >= before_state.get(holder_id->client)) return;
  }
  const std::uint32_t index = changed_index.number(type);
  // A new type gets the next number, which equals the list's size only while both grow and are
  // cleared together.
  if (index == changed.size()) changed.push_back(ChangedType{type, {}, false});
  ChangedType& entry = changed[index];
  if (!key) {
    entry.list_changed = true;
  } else {
    entry.keys.push_back(key);
  }
}

void TransactionState::reset() {
  // Field by field: building a fresh state to assign costs more than the clearing.
  doc = nullptr;
  origin = Origin{};
  local = true;
  committed = false;
  before_state = StateVector{};
  after_state = StateVector{};
  delete_set = DeleteSet{};
  merge_ids.clear();
  changed.clear();
  changed_index.clear();
  deletion_order.clear();
}

void TransactionState::add_deleted(ClientId client, Clock clock, Clock length) {
  if (std::find(deletion_order.begin(), deletion_order.end(), client) == deletion_order.end()) {
    deletion_order.push_back(client);
  }
  delete_set.add(client, clock, length);
}

}  // namespace crdt::detail
