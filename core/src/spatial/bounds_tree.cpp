/*
 * Builds a tree of boxes in which each internal node holds the union of its children's boxes and
 * their highest level, with a child of that level in the last slot. Insertion descends by least
 * perimeter, then repairs boxes, levels and slot order back up to the root. The search uses the
 * levels to skip subtrees that cannot beat the best hit so far. Nodes refer to each other by list
 * index, so growth of the list does not break the links.
 */
#include "spatial/bounds_tree.hpp"

#include <algorithm>
#include <utility>

namespace varkel_core::spatial::bounds_tree {

namespace {

float half_perimeter(const BoundingBox& b) { return (b.max.x - b.min.x) + (b.max.y - b.min.y); }

}  // namespace

bool overlaps(const BoundingBox& a, const BoundingBox& b) {
  return a.max.x > b.min.x && b.max.x > a.min.x && a.max.y > b.min.y && b.max.y > a.min.y;
}

void MaxLevelBoundsTree::clear() {
  nodes_.clear();
  root_.reset();
}

std::uint32_t MaxLevelBoundsTree::push_leaf(const BoundingBox& box, std::uint32_t level) {
  nodes_.push_back(Node{box, level, true, {}});
  return static_cast<std::uint32_t>(nodes_.size() - 1);
}

std::uint32_t MaxLevelBoundsTree::push_pair(std::uint32_t a, std::uint32_t b) {
  // Ties put `b` (the newcomer) first.
  if (!(nodes_[a].level < nodes_[b].level)) std::swap(a, b);
  Node node{nodes_[a].box.union_with(nodes_[b].box), std::max(nodes_[a].level, nodes_[b].level), false, {}};
  node.children.push(a);
  node.children.push(b);
  nodes_.push_back(node);
  return static_cast<std::uint32_t>(nodes_.size() - 1);
}

void MaxLevelBoundsTree::insert(const BoundingBox& box, std::uint32_t level) {
  const std::uint32_t leaf = push_leaf(box, level);
  if (!root_) {
    root_ = leaf;
    return;
  }
  if (nodes_[*root_].leaf) {
    root_ = push_pair(*root_, leaf);
    return;
  }

  path_.clear();
  std::uint32_t node = *root_;
  for (;;) {
    const auto children = nodes_[node].children.as_slice();
    std::size_t best = 0;
    // The cost is the half perimeter of the child's box once grown to include the new one, and
    // ties keep the earlier child.
    float best_cost = half_perimeter(nodes_[children[0]].box.union_with(box));
    for (std::size_t i = 1; i < children.size(); ++i) {
      const float cost = half_perimeter(nodes_[children[i]].box.union_with(box));
      if (cost < best_cost) {
        best = i;
        best_cost = cost;
      }
    }
    const std::uint32_t chosen = children[best];
    if (!nodes_[chosen].leaf) {
      path_.emplace_back(node, best);
      node = chosen;
      continue;
    }
    if (nodes_[node].children.size() < kMaxChildren) {
      nodes_[node].children.push(leaf);
      auto slots = nodes_[node].children.as_slice();
      // Puts the former last child back at the end unless the new leaf is strictly higher. Adding
      // level 3 to levels 2, 5 gives 2, 3, 5.
      if (nodes_[node].level >= level) std::swap(slots[slots.size() - 1], slots[slots.size() - 2]);
    } else {
      const std::uint32_t pair = push_pair(chosen, leaf);
      // Fetched after push_pair, which may reallocate the node list and leave earlier spans
      // dangling.
      auto slots = nodes_[node].children.as_slice();
      slots[best] = pair;
      if (nodes_[pair].level > nodes_[node].level) std::swap(slots[best], slots[slots.size() - 1]);
    }
    nodes_[node].box = nodes_[node].box.union_with(box);
    // Must follow the slot swaps above, which compare against the level before this insertion.
    nodes_[node].level = std::max(nodes_[node].level, level);
    break;
  }

  for (auto it = path_.rbegin(); it != path_.rend(); ++it) {
    Node& ancestor = nodes_[it->first];
    ancestor.box = ancestor.box.union_with(box);
    if (level > ancestor.level) {
      ancestor.level = level;
      auto slots = ancestor.children.as_slice();
      // The subtree just entered now holds the highest level, so it moves to the last slot.
      std::swap(slots[it->second], slots[slots.size() - 1]);
    }
  }
}

std::uint32_t MaxLevelBoundsTree::highest_overlapping_level(const BoundingBox& box) const {
  std::uint32_t best = 0;
  if (!root_) return best;
  stack_.clear();
  stack_.push_back(*root_);
  while (!stack_.empty()) {
    const Node& node = nodes_[stack_.back()];
    stack_.pop_back();
    if (node.level <= best || !overlaps(node.box, box)) continue;
    if (node.leaf) {
      best = node.level;
      continue;
    }
    // The last child pushed is the first popped, so the highest level is tried first and a hit
    // there rules out many others.
    for (std::uint32_t child : node.children.as_slice()) {
      if (nodes_[child].level > best) stack_.push_back(child);
    }
  }
  return best;
}

}  // namespace varkel_core::spatial::bounds_tree
