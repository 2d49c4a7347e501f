#pragma once
// The embed plugin draws nothing itself: it builds each card out of up to nine children that
// the shape, image and text kinds draw (body, preview panel, picture or large icon, title,
// detail line, badge disc, badge icon, small site icon, badge dot), and gives the card the
// click action that opens its page in a web view. Every write is skipped when the value
// is unchanged, so an unchanged card marks nothing.
#include <optional>
#include <string_view>
#include <utility>

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>
#include <varkel_core/click_action.hpp>
#include <varkel_plugin_iframe_element/components.hpp>
#include <varkel_plugin_text/text_box.hpp>
#include <varkel_plugin_text_element/font_manager.hpp>
#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_plugin_iframe_element::renderer {

using varkel_core::Vec2;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

inline constexpr std::string_view kPluginId = "iframe-element";

// A card's measures, all from its source.
struct CardMeasures {
  float w = 0.0f, h = 0.0f;  // the card, at least 1 × 1
  float m = 0.0f;            // the smaller side
  float r = 0.0f;            // the body's corner radius
  float pad = 0.0f;
  float header = 0.0f;  // the band under the panel that holds the title and the site
  float pw = 0.0f, ph = 0.0f;  // the preview panel
  float cy = 0.0f;             // the panel's centre
  float left = 0.0f;           // where the texts start
  float fs = 0.0f;             // the small site icon's side
  float b = 0.0f;              // the badge's side
};
[[nodiscard]] CardMeasures card_measures(const components::IframeSource& source);

// One paragraph of one span, bold or not.
[[nodiscard]] varkel_plugin_text::text_box::RichContent label_content(std::string_view text, bool bold);
// The badge's scale under the card's world scale, so that it stays round.
[[nodiscard]] Vec2 uniform_visual_scale(const VoskWorld& world, EntityId entity);
// Whether a web view may load the address: an http(s) URL with a host. Other users' records
// may hold "javascript:", "file:" or custom schemes.
[[nodiscard]] bool openable(std::string_view url);
// The "iframe_activate" action of a card; none when its page must not be opened here.
[[nodiscard]] std::optional<varkel_core::click_action::ClickAction> build_click_action(
    const VoskWorld& world, EntityId entity, const components::IframeSource& source);

class IframePlugin final : public varkel_renderer::runtime::RenderPlugin {
 public:
  [[nodiscard]] std::string_view id() const override { return kPluginId; }
  void update_world(VoskWorld& world, std::span<const EntityId> entities, double now_ms) override;
  [[nodiscard]] bool owns_entity(const VoskWorld& /*world*/, EntityId /*entity*/) const override { return false; }
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override;
  void prepare(const VoskWorld& /*world*/, std::span<const EntityId> /*entities*/,
               varkel_renderer::runtime::PrepareContext& /*context*/,
               std::vector<varkel_renderer::runtime::RenderItem>& /*out*/) override {}

  // The child of a card's slot, none when the slot is empty.
  [[nodiscard]] std::optional<EntityId> child_of(EntityId owner, std::uint8_t slot) const;

 private:
  struct SlotKey {
    EntityId owner;
    std::uint8_t slot = 0;
    friend bool operator==(const SlotKey&, const SlotKey&) = default;
  };
  struct SlotHash {
    std::size_t operator()(const SlotKey& key) const noexcept {
      return std::hash<std::uint64_t>{}(key.owner.to_bits() * 16 + key.slot);
    }
  };

  EntityId child(VoskWorld& world, EntityId owner, std::uint8_t slot);
  void despawn(VoskWorld& world, EntityId owner, std::uint8_t slot);
  void sync_card(VoskWorld& world, EntityId card, const components::IframeSource& source,
                 varkel_plugin_text_element::font_manager::FontManager* fonts);
  void sync_label(VoskWorld& world, EntityId owner, std::uint8_t slot, std::string_view text, Vec2 centre,
                  Vec2 size, float font_size, const std::array<float, 4>& colour, std::int32_t z, bool bold,
                  varkel_plugin_text_element::font_manager::FontManager* fonts);
  void remove_owner_children(VoskWorld& world, EntityId owner);
  void cleanup_orphans(VoskWorld& world);

  boost::unordered_flat_map<SlotKey, EntityId, SlotHash> children_;
  boost::unordered_flat_set<EntityId, std::hash<EntityId>> child_ids_;  // the map's values
  boost::unordered_flat_set<EntityId, std::hash<EntityId>> known_;
};

}  // namespace varkel_plugin_iframe_element::renderer
