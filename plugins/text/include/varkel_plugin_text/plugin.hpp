#pragma once
// The render plugin of text boxes. It draws nothing itself: once a frame it applies scroll
// requests and privacy mode, lays out the boxes that changed or still wait (the visible and
// edited ones first, the rest spread over later frames within a budget) and blinks the caret
// of the box being edited. Before a board's first picture it asks for the fonts its text
// needs and reports when they are loaded.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_plugin_svg/resources.hpp>
#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_plugin_text::plugin {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

inline constexpr std::string_view kPluginId = "text";
inline constexpr double kCaretBlinkMs = 530.0;
// Off-screen boxes laid out in one frame at most, and the time after which no further one is.
inline constexpr std::size_t kLaterBoxesPerFrame = 64;
inline constexpr double kLayoutBudgetMs = 8.0;

class TextPlugin final : public varkel_renderer::runtime::RenderPlugin {
 public:
  // The board's clock times the layout budget and the caret blink.
  explicit TextPlugin(const varkel_base::clock::Clock& clock) : clock_(clock) {}

  [[nodiscard]] std::string_view id() const override { return kPluginId; }
  void preload(const VoskWorld& world, std::span<const EntityId> entities) override;
  void init_world(VoskWorld& world) override;
  void update_world(VoskWorld& world, std::span<const EntityId> entities, double now_ms) override;
  [[nodiscard]] bool is_ready(const VoskWorld& world) const override;
  [[nodiscard]] varkel_renderer::runtime::Progress readiness_progress(const VoskWorld& world) const override;
  [[nodiscard]] bool requires_continuous_update() const override {
    return !pending_.empty() || awaiting_fonts_ || awaiting_emoji_names();
  }
  [[nodiscard]] bool owns_entity(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override;
  void prepare(const VoskWorld& /*world*/, std::span<const EntityId> /*entities*/,
               varkel_renderer::runtime::PrepareContext& /*context*/,
               std::vector<varkel_renderer::runtime::RenderItem>& /*out*/) override {}

  // Boxes still waiting for a layout, in the order they will get it.
  [[nodiscard]] const std::vector<EntityId>& pending() const { return pending_; }

 private:
  void apply_scroll_requests(VoskWorld& world);
  void apply_privacy(VoskWorld& world);
  void relayout_late_arrivals(VoskWorld& world);
  void layout_pass(VoskWorld& world);
  void blink_carets(VoskWorld& world) const;

  const varkel_base::clock::Clock& clock_;
  std::vector<EntityId> pending_;
  std::unordered_set<std::string> preloaded_fonts_;
  bool preloaded_ = false;
  bool privacy_applied_ = false;
  [[nodiscard]] bool awaiting_emoji_names() const;
  void request_emoji(VoskWorld& world);

  // Written by whoever answers the emoji request; none until text asks.
  std::shared_ptr<const varkel_plugin_svg::EmojiAtlasStatus> emoji_status_;
  bool glyph_names_seen_ = false;
  // Boxes laid out while some of their fonts were still loading, with those fonts: they are
  // laid out again once one arrives.
  std::unordered_map<EntityId, std::vector<std::string>> measured_with_fallback_;
  bool awaiting_fonts_ = false;
};

}  // namespace varkel_plugin_text::plugin
