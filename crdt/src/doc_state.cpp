/*
 * Finds or creates the branches behind shared types: `branches` owns each one, while `roots` maps
 * root names to plain pointers to them.
 */
#include "doc_state.hpp"

#include "block.hpp"

namespace crdt::detail {

Branch* DocState::root(std::string_view name) {
  if (const auto it = roots.find(name); it != roots.end()) return it->second;
  auto branch = std::make_unique<Branch>();
  // Just the name is filled in; the kind stays at its default.
  branch->root_name = std::string(name);
  Branch* out = branch.get();
  branches.push_back(std::move(branch));
  roots.emplace(std::string(name), out);
  return out;
}

Branch* DocState::new_branch(wire::TypeRef kind, Item* holder) {
  auto branch = std::make_unique<Branch>();
  branch->kind = kind;
  branch->item = holder;
  branch->item_id = holder->id;
  Branch* out = branch.get();
  branches.push_back(std::move(branch));
  return out;
}

}  // namespace crdt::detail
