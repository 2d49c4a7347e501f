#pragma once
// Boxes tagged with a level, answering the highest level among the boxes that strictly
// overlap a given box. Rebuilt per layer by the z-order pass; nodes live in one list.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "components/bounds.hpp"

namespace varkel_core::spatial::bounds_tree {

using components::BoundingBox;

inline constexpr std::size_t kMaxChildren = 12;

class NodeChildren {
 public:
  void push(std::uint32_t node) { items_[count_++] = node; }
  [[nodiscard]] std::span<const std::uint32_t> as_slice() const { return {items_.data(), count_}; }
  [[nodiscard]] std::span<std::uint32_t> as_slice() { return {items_.data(), count_}; }
  [[nodiscard]] std::size_t size() const { return count_; }

 private:
  std::array<std::uint32_t, kMaxChildren> items_{};
  std::size_t count_ = 0;
};

// Strict: boxes that share only an edge or a corner do not overlap.
[[nodiscard]] bool overlaps(const BoundingBox& a, const BoundingBox& b);

class MaxLevelBoundsTree {
 public:
  // Keeps the node storage for reuse.
  void clear();
  void insert(const BoundingBox& box, std::uint32_t level);
  // 0 when no stored box overlaps.
  [[nodiscard]] std::uint32_t highest_overlapping_level(const BoundingBox& box) const;

 private:
  struct Node {
    BoundingBox box;
    std::uint32_t level = 0;  // a leaf's level, or the highest level of the subtree
    bool leaf = true;
    NodeChildren children;
  };

  std::uint32_t push_leaf(const BoundingBox& box, std::uint32_t level);
  // A new internal node over two nodes, the higher level last.
  std::uint32_t push_pair(std::uint32_t a, std::uint32_t b);

  std::vector<Node> nodes_;
  std::optional<std::uint32_t> root_;
  // Scratch kept for reuse: the insertion path (internal node, position of the child taken)
  // and the search stack.
  std::vector<std::pair<std::uint32_t, std::size_t>> path_;
  mutable std::vector<std::uint32_t> stack_;
};

}  // namespace varkel_core::spatial::bounds_tree
