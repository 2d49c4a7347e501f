#pragma once
// The flip card's render plugin. It draws nothing itself: each card is drawn by child entities
// of other kinds (a rounded body, the face's picture, its text box and the flip button) that
// the plugin creates, keeps in step with the card and removes; and it animates a flip, the card
// squeezing to a sliver along one axis, showing the other face at the midpoint and opening
// again.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include <varkel_core/components/transform.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_plugin_flip_card/components.hpp>
#include <varkel_plugin_flip_card/handover.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_plugin_text_element::font_manager {
struct FontManager;
}

namespace varkel_plugin_flip_card::renderer {

using components::FlipCard;
using components::Orientation;
using components::Side;
using varkel_core::Vec2;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_plugin_shape_element::components::ShapeColor;
using varkel_plugin_text_element::font_manager::FontManager;

inline constexpr std::string_view kPluginId = "flip-card";
inline constexpr double kFlipMs = 280.0;
// The button's label, as the board's users know it.
inline constexpr std::string_view kFlipLabel = "↻  Перевернуть";

struct AnimationState {
  bool animating = false;
  double start_ms = 0.0;
  Side shown = Side::Front;
  Side target = Side::Front;
  bool swapped = true;
  Orientation orientation = Orientation::Vertical;
};

// How far the card is squeezed at that progress of a flip (0 to 1): smoothstep down to 0.015
// at the midpoint and back up to 1.
[[nodiscard]] float squeeze(double progress);

struct Area {
  Vec2 centre;
  float width = 0.0f;
  float height = 0.0f;
};

// Where a face's parts go on a card of that size, in the card's units (origin at its centre,
// y down).
struct FaceLayout {
  float margin = 0.0f;
  Area button;
  Area content;
  // Present unless the face has no picture; `picture` is the picture's shown box.
  std::optional<Area> picture;
  float picture_radius = 0.0f;
  // Absent for a cover picture.
  std::optional<Area> text;
};
// `has_text`: the face shows text (typed or stored).
[[nodiscard]] FaceLayout face_layout(const FlipCard& card, Side side, bool has_text);

// The text box's font size on a text area that high: the card's, held between 8 and 0.42 of
// the height.
[[nodiscard]] float text_font_size(float card_font_size, float text_height);

// White space and leading '#'s aside, exactly six hexadecimal digits; anything else the
// card's pale green (0.95, 0.97, 0.85, 1).
[[nodiscard]] ShapeColor parse_shape_color(std::string_view text);

struct ChildKeyHash {
  std::size_t operator()(const std::pair<EntityId, std::uint8_t>& key) const {
    return std::hash<EntityId>{}(key.first) * 31u + key.second;
  }
};
// (card, role) to the child.
using ChildIndex = boost::unordered_flat_map<std::pair<EntityId, std::uint8_t>, EntityId, ChildKeyHash>;

[[nodiscard]] ChildIndex build_child_index(const VoskWorld& world);
// Removes the entry and despawns that child with its children; nothing without an entry.
void despawn_child(VoskWorld& world, ChildIndex& index, EntityId card, std::uint8_t role);

// Brings every child of the card in line with the value for the shown face, at that animation
// scale; with fonts, the text boxes it changed are laid out at once.
void sync_visuals(VoskWorld& world, ChildIndex& index, EntityId card, const FlipCard& value, Side shown, Vec2 scale,
                  FontManager* fonts);

// The text child, made with the card's other children when missing and the active face can
// show text; none for a cover picture.
[[nodiscard]] std::optional<EntityId> ensure_text_child(VoskWorld& world, EntityId card);

class FlipCardPlugin final : public varkel_renderer::runtime::RenderPlugin {
 public:
  [[nodiscard]] std::string_view id() const override { return kPluginId; }
  // The animation runs on the board's clock, `now_ms`.
  void update_world(VoskWorld& world, std::span<const EntityId> entities, double now_ms) override;
  [[nodiscard]] std::array<std::uint32_t, 2> stats() const override { return {card_count_, card_count_}; }
  // While a flip runs, and while a card's text waits for its font.
  [[nodiscard]] bool requires_continuous_update() const override {
    return !animating_cards_.empty() || !waiting_layouts_.empty();
  }
  [[nodiscard]] bool transform_requires_full_render(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override { return FLIP_CARD_DEPS(); }
  void prepare(const VoskWorld& /*world*/, std::span<const EntityId> /*entities*/,
               varkel_renderer::runtime::PrepareContext& /*context*/,
               std::vector<varkel_renderer::runtime::RenderItem>& /*out*/) override {}

  [[nodiscard]] const AnimationState* animation(EntityId card) const;

 private:
  void visit(VoskWorld& world, EntityId card, double now_ms, bool full, FontManager* fonts);
  void scale_only(VoskWorld& world, EntityId card, Vec2 scale);
  void clean_up(VoskWorld& world);
  // The text boxes whose font was still loading, laid out once it is in.
  void retry_layouts(VoskWorld& world, FontManager& fonts);
  void note_waiting_layouts(const VoskWorld& world, EntityId card);

  boost::unordered_flat_map<EntityId, AnimationState, std::hash<EntityId>> animations_;
  boost::unordered_flat_set<EntityId, std::hash<EntityId>> animating_cards_;
  ChildIndex child_index_;
  boost::unordered_flat_set<EntityId, std::hash<EntityId>> known_cards_;
  // Cards the current update syncs in full.
  boost::unordered_flat_set<EntityId, std::hash<EntityId>> to_sync_;
  std::uint32_t card_count_ = 0;
  boost::unordered_flat_set<EntityId, std::hash<EntityId>> waiting_layouts_;
};

}  // namespace varkel_plugin_flip_card::renderer
