#pragma once
// The "file" record and the shapes of a card's children. The factory gives a card its
// document Geometry, Fill, Stroke, bounds, z index and element markers; the children are
// built from `label_layout` and `info_layout` by the file system.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <varkel_base/json.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_plugin_file/components.hpp>
#include <varkel_plugin_text/text_box.hpp>

namespace varkel_plugin_file::factory {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentResult;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

inline constexpr float kDefaultWidth = 120.0f;
inline constexpr float kDefaultHeight = 140.0f;
inline constexpr float kStrokeWidth = 2.0f;

// The upper-cased extension of a trimmed file name ("Report.final.pdf" gives "PDF"); none for
// a blank name, a name without extension, a hidden-file name such as ".env" or a name ending
// in a dot.
[[nodiscard]] std::optional<std::string> file_label_from_name(std::string_view name);
// The colour parser applied to a present value; an array of four numbers is r, g, b, a in
// 0..1. The default for an absent or refused value.
[[nodiscard]] components::Rgba parse_color_or_default(const Json* value, const components::Rgba& fallback);
// "#RRGGBB", each channel clamped to 0..1, × 255 and rounded half away from zero.
[[nodiscard]] std::string rgb_hex(const components::Rgba& color);
// A percentage of the alpha clamped to 0..1, rounded half away from zero.
[[nodiscard]] std::int64_t opacity_percent(float alpha);
// The name a download of the card is saved under: the last component of the name ("/", "\"
// and NUL separate them), at most 255 bytes cut on a character boundary; none for an empty
// name, "." or "..".
[[nodiscard]] std::optional<std::string> file_save_name(std::string_view file_name);

struct Rect {
  float left = 0.0f;
  float top = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const Rect&, const Rect&) = default;
};
// The type label's rectangle in the card's local frame, sticking out of its left edge.
[[nodiscard]] Rect label_layout(float width, float height);
struct InfoLayout {
  Rect name;
  Rect size;
  float name_font_box = 0.0f;  // fa: the name rectangle is twice as high
  float size_font_box = 0.0f;  // fb: the size rectangle's height
};
// The name and size rectangles under the card.
[[nodiscard]] InfoLayout info_layout(float width, float height);
// The label's font size for its rectangle.
[[nodiscard]] float label_font_size(const Rect& label);

// One paragraph of one span: bold for the label, plain for the lines under the card.
[[nodiscard]] varkel_plugin_text::text_box::RichContent label_rich_content(std::string_view text);
[[nodiscard]] varkel_plugin_text::text_box::RichContent info_rich_content(std::string_view text);

// The label text and its background for a card of that size: (label text, background).
[[nodiscard]] std::pair<EntityId, EntityId> create_label(VoskWorld& world, EntityId card, float width, float height,
                                                         std::string_view label, const components::Rgba& text_color,
                                                         const components::Rgba& fill_color);
[[nodiscard]] EntityId create_label_background(VoskWorld& world, EntityId card, const Rect& label,
                                               const components::Rgba& fill_color);

// The "file" record. Every key has a default, so a record is refused only when the world
// refuses an insert.
class FileComponentFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kFileType; }
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  // A record that carries "x", "y" or "position" also moves a standing card: another user's
  // move and an undone move arrive this way.
  [[nodiscard]] ComponentResult set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  // Despawns the children first; EntityType stays.
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<Json> to_sync_value(const VoskWorld& world, EntityId entity) const override {
    return to_value(world, entity);
  }
  // Label text, label background, name text, size text: those that are set.
  [[nodiscard]] std::vector<EntityId> linked_entities_on_despawn(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<std::string_view> entity_kind() const override { return components::kFileType; }
  [[nodiscard]] std::optional<std::vector<std::string_view>> extractable_components() const override {
    return std::vector<std::string_view>{components::kFileType};
  }
};

}  // namespace varkel_plugin_file::factory
