#pragma once
// Alignment of a selection: per-element moves that line the elements' boxes up or space
// them evenly. The caller turns the moves into world commands and one commit.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/entity.hpp>

namespace varkel_core::align {

using components::BoundingBox;
using entity::EntityId;

// A translation in board units.
struct Move {
  EntityId entity;
  float dx = 0.0f;
  float dy = 0.0f;
  friend bool operator==(const Move&, const Move&) = default;
};

// An element with its box in board coordinates, as the caller supplies it.
struct Item {
  EntityId entity;
  BoundingBox box;
};

enum class AlignMode { Left, CenterH, Right, Top, CenterV, Bottom, DistributeH, DistributeV };

// The selection toolbar's names: "left", "center-h", "right", "top", "center-v", "bottom",
// "distribute-h", "distribute-v".
[[nodiscard]] std::optional<AlignMode> parse_mode(std::string_view name);

// Appends the move unless it is 0.01 board units or less (dx² + dy² <= 0.0001).
void push(std::vector<Move>& moves, EntityId entity, float dx, float dy);

// Spaces the items evenly along x (horizontal) or y: the outer items stay at the
// selection's ends and the gaps between neighbours become equal.
[[nodiscard]] std::vector<Move> distribute(std::span<const Item> items, bool horizontal);

// The moves of one alignment mode, in item order.
[[nodiscard]] std::vector<Move> align(std::span<const Item> items, AlignMode mode);

}  // namespace varkel_core::align
