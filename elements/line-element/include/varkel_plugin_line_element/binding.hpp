#pragma once
// The attachment of a line's ends to other elements ("line.binding"): which entity, and
// where on it. Where an end lands is the anchors' business; this record keeps the ids, also
// of targets that are gone. Its factory is registered by the connector kind.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/vec2.hpp>

namespace varkel_plugin_line_element::binding {

using varkel_core::Vec2;
using varkel_core::entity::EntityId;

inline constexpr std::string_view kLineBindingType = "line.binding";

// The side of an element a line end is bound to. Top is the side at local +y.
enum class Side : std::uint8_t { Top = 0, Right = 1, Bottom = 2, Left = 3 };

// The connector picks the point.
struct AutoCenter {
  friend bool operator==(AutoCenter, AutoCenter) = default;
};
// Fraction t along the side of the target's box.
struct FixedSide {
  float t = 0.5f;
  friend bool operator==(FixedSide, FixedSide) = default;
};
// A point in the target's local frame.
struct FixedPoint {
  Vec2 local;
  friend bool operator==(FixedPoint, FixedPoint) = default;
};
using BindingAnchor = std::variant<AutoCenter, FixedSide, FixedPoint>;

struct LineBindingEnd {
  EntityId target;
  BindingAnchor anchor = AutoCenter{};
  Side side = Side::Top;
  // Where the target stood when the end was last placed on it. It lives only in the running
  // world: a record never carries it, so a read end has none and two ends that differ only
  // in it are the same record.
  std::optional<varkel_core::components::Transform> cached_target_transform = std::nullopt;
  // The target's local box at that moment, kept the same way: a fixed point is a place on
  // the box, so a target resized by its dimensions carries the point along (anchors).
  std::optional<varkel_core::components::BoundingBox> cached_target_box = std::nullopt;
  friend bool operator==(const LineBindingEnd& a, const LineBindingEnd& b) {
    return a.target == b.target && a.anchor == b.anchor && a.side == b.side;
  }
};

struct LineBinding {
  std::optional<LineBindingEnd> start;
  std::optional<LineBindingEnd> end;
  friend bool operator==(const LineBinding&, const LineBinding&) = default;
};

[[nodiscard]] inline bool is_fixed(const BindingAnchor& anchor) { return !std::holds_alternative<AutoCenter>(anchor); }

// A fixed point travels as "fixedSide" with "t" 0.5 and its "local" point, and reads back
// as a fixed point.
// Why a binding record was refused.
enum class BindingError : std::uint8_t { MissingTarget, InvalidTarget };
// "Missing target", "Invalid target".
[[nodiscard]] std::string_view message(BindingError error);

[[nodiscard]] std::expected<LineBinding, BindingError> read_line_binding(const varkel_base::json::Json& record);
[[nodiscard]] varkel_base::json::Json write_line_binding(const LineBinding& binding);

class LineBindingFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  using ComponentResult = varkel_core::component_registry::ComponentResult;
  using Json = varkel_base::json::Json;
  using VoskWorld = varkel_core::world::VoskWorld;
  using YrsComponentMode = varkel_core::component_registry::YrsComponentMode;

  [[nodiscard]] std::string_view component_type() const override { return kLineBindingType; }
  [[nodiscard]] YrsComponentMode yrs_component_mode() const override { return YrsComponentMode::Opaque; }
  // After the line's geometry records.
  [[nodiscard]] std::int16_t spawn_priority() const override { return 120; }
  // A refused record changes nothing.
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<Json> to_sync_value(const VoskWorld& world, EntityId entity) const override {
    return to_value(world, entity);
  }
  [[nodiscard]] std::vector<std::string_view> ref_fields() const override { return {"start.target", "end.target"}; }
  // A target pasted along follows the copy; any other keeps its id.
  bool remap_pasted_refs(Json& record, const varkel_core::component_registry::PasteIdMap& paste_ids) const override;
};

}  // namespace varkel_plugin_line_element::binding
