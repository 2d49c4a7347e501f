#pragma once
// A mind map is a tree of node entities: every node, the root included, carries a
// MindMapNode that names its map's root and its parent. Beside it the enumerations in their
// record spellings, the branch palette and the runtime markers the frame update keeps.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <varkel_core/entity.hpp>

namespace varkel_plugin_mind_map::components {

using varkel_core::entity::EntityId;

// The record type, the entity kind and the descriptor's id.
inline constexpr std::string_view kNodeType = "mindmap.node";
inline constexpr std::string_view kEntityKind = "mindmap-node";

// Left and up are the negative sides (the branch grows towards smaller x or y), right and
// down the positive ones.
enum class Side : std::uint8_t { Left = 0, Right = 1, Up = 2, Down = 3 };
enum class NodeShape : std::uint8_t { None = 0, Rounded = 1, Rect = 2, Square = 3 };
enum class LayoutDirection : std::uint8_t { Horizontal = 0, Vertical = 1 };
enum class ConnectorStyle : std::uint8_t { Curved = 0, Elbow = 1 };

// Exact, case-sensitive; none for any other text.
[[nodiscard]] std::optional<Side> side_from_str(std::string_view text);
[[nodiscard]] std::optional<NodeShape> shape_from_str(std::string_view text);
[[nodiscard]] std::optional<LayoutDirection> direction_from_str(std::string_view text);
[[nodiscard]] std::optional<ConnectorStyle> connector_style_from_str(std::string_view text);
[[nodiscard]] std::string_view as_str(Side side);
[[nodiscard]] std::string_view as_str(NodeShape shape);
[[nodiscard]] std::string_view as_str(LayoutDirection direction);
[[nodiscard]] std::string_view as_str(ConnectorStyle style);

[[nodiscard]] constexpr bool is_negative(Side side) { return side == Side::Left || side == Side::Up; }

inline constexpr std::string_view kDefaultBranchColor = "#7C5CFF";
[[nodiscard]] constexpr std::string_view default_branch_color() { return kDefaultBranchColor; }
// The colours new branches of a root take in turn.
inline constexpr std::array<std::string_view, 8> kBranchPalette{"#7C5CFF", "#22C55E", "#F59E0B", "#EF4444",
                                                                "#0EA5E9", "#EC4899", "#14B8A6", "#8B5CF6"};

inline constexpr float kDefaultWidth = 60.0f;
inline constexpr float kDefaultHeight = 42.0f;
inline constexpr float kBaseFontSize = 18.0f;
inline constexpr float kMinFontSize = 6.0f;
inline constexpr float kMaxFontSize = 4096.0f;

struct MindMapNode {
  std::string title;  // the plain text of the node's label
  EntityId root;      // a root holds its own id
  std::optional<EntityId> parent;
  std::optional<Side> side;
  std::int32_t order = 0;  // among siblings, smaller first; ties keep collection order
  bool collapsed = false;
  std::string branch_color{kDefaultBranchColor};
  NodeShape shape = NodeShape::Rounded;
  float width = kDefaultWidth;
  float height = kDefaultHeight;
  float font_size = kBaseFontSize;
  // The root's values of these three are the ones that count.
  LayoutDirection direction = LayoutDirection::Horizontal;
  bool auto_layout = true;
  ConnectorStyle connector_style = ConnectorStyle::Curved;

  [[nodiscard]] bool is_root() const { return !parent.has_value(); }
  friend bool operator==(const MindMapNode&, const MindMapNode&) = default;
};

// The node lies under a collapsed ancestor and is not shown.
struct MindMapHidden {
  friend bool operator==(const MindMapHidden&, const MindMapHidden&) = default;
};

// The label was made and the node's height not yet compared with its first real layout.
struct MindMapInitialHeightValidation {
  friend bool operator==(const MindMapInitialHeightValidation&, const MindMapInitialHeightValidation&) = default;
};

// A hash of the label's content at the last check.
struct MindMapLabelContentSignature {
  std::uint64_t value = 0;
  friend bool operator==(const MindMapLabelContentSignature&, const MindMapLabelContentSignature&) = default;
};

// A round badge beside a collapsed node with the number of nodes its fold hides.
struct MindMapCollapseBadge {
  EntityId node;
  Side side = Side::Right;
  friend bool operator==(const MindMapCollapseBadge&, const MindMapCollapseBadge&) = default;
};

}  // namespace varkel_plugin_mind_map::components
