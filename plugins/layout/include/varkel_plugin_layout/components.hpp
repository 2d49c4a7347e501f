#pragma once
// An auto-layout container is a rectangle shape of kind "layout" with the settings that
// arrange its items; an item is any element that names its container. The relation lives on
// the item only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <varkel_core/entity.hpp>

namespace varkel_plugin_layout::components {

using varkel_core::entity::EntityId;

inline constexpr std::string_view kLayoutType = "layout";
inline constexpr std::string_view kLayoutItemType = "layout-item";
inline constexpr std::string_view kLayoutKind = "layout";

enum class LayoutMode : std::uint8_t { Grid, None };
enum class Justify : std::uint8_t { Start, Center, End, SpaceBetween, SpaceAround, SpaceEvenly };
enum class Align : std::uint8_t { Start, Center, End };
enum class AlignContent : std::uint8_t { Start, Center, End, SpaceBetween, SpaceAround, Stretch };

struct Padding {
  float top = 24.0f;
  float right = 24.0f;
  float bottom = 24.0f;
  float left = 24.0f;
  friend bool operator==(const Padding&, const Padding&) = default;
};

// Never empty, never "manual", without surrounding blanks.
struct LayoutSortRule {
  std::string key;
  bool descending = false;
  friend bool operator==(const LayoutSortRule&, const LayoutSortRule&) = default;
};

struct LayoutContainer {
  LayoutMode mode = LayoutMode::None;
  bool wrap = false;
  float gap_x = 16.0f;
  float gap_y = 16.0f;
  Padding padding;
  Justify justify = Justify::Start;
  Align align = Align::Start;
  AlignContent align_content = AlignContent::Start;
  // 0: computed. Stored as read; the pass lays out at most kMaxTracks per axis.
  std::uint32_t grid_columns = 0;
  std::uint32_t grid_rows = 0;
  std::optional<LayoutSortRule> sort;
  friend bool operator==(const LayoutContainer&, const LayoutContainer&) = default;
};

// The grid of a record from another user may name any count; no arrangement builds more
// tracks than this along one axis.
inline constexpr std::uint32_t kMaxTracks = 1000;

// The item's own size (Auto), a length in world units (Px) or a share of the content box.
struct LayoutLength {
  enum class Kind : std::uint8_t { Auto, Px, Percent };
  Kind kind = Kind::Auto;
  float value = 0.0f;

  static LayoutLength automatic() { return {}; }
  static LayoutLength px(float v) { return {Kind::Px, v}; }
  static LayoutLength percent(float v) { return {Kind::Percent, v}; }
  friend bool operator==(const LayoutLength&, const LayoutLength&) = default;
};

struct LayoutItem {
  LayoutLength width;
  LayoutLength height;
  EntityId container;
  std::int32_t order = 0;
  friend bool operator==(const LayoutItem&, const LayoutItem&) = default;
};

[[nodiscard]] std::string_view justify_name(Justify justify);
[[nodiscard]] std::string_view align_name(Align align);
[[nodiscard]] std::string_view align_content_name(AlignContent align);

}  // namespace varkel_plugin_layout::components
