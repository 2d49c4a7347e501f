#pragma once
// The render plugin of text boxes. It draws nothing itself: once a frame it applies scroll
// requests and privacy mode, lays out the boxes that changed or still wait and blinks the
// caret of the box being edited. The visible and edited boxes come first and the rest are
// spread over later frames within a budget. On a board driven with a task set the later boxes
// that hold text are laid out on the kept workers instead, applied as they come back, and take
// no share of the budget. Before a board's first picture it asks for the fonts its text
// needs and reports when they are loaded.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_plugin_svg/resources.hpp>
#include <varkel_plugin_text/layout_jobs.hpp>
#include <varkel_plugin_text_element/font_manager.hpp>
#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_plugin_text::plugin {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

inline constexpr std::string_view kPluginId = "text";
inline constexpr double kCaretBlinkMs = 530.0;
// Off-screen boxes laid out in one frame at most, and the time after which no further one is,
// at the pace of a frame every kFramePaceMs. Frames that come further apart (a large board
// drawn by a software driver takes hundreds of milliseconds) give the waiting boxes the same
// share of their time: at a tenth of that pace, a loaded board's text would take ten times as
// many seconds to arrive.
inline constexpr std::size_t kLaterBoxesPerFrame = 64;
inline constexpr double kLayoutBudgetMs = 8.0;
inline constexpr double kFramePaceMs = 16.0;
// A pass is never given more than this many frames' share, so that the window still answers.
inline constexpr double kMaxPaceFactor = 32.0;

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
    return !pending_.empty() || jobs_.busy() || awaiting_fonts_ || awaiting_emoji_names() || face_arrived();
  }
  [[nodiscard]] bool owns_entity(const VoskWorld& world, EntityId entity) const override;
  // It makes no items, so a box that comes into view or belongs to a dragged element has
  // nothing to prepare: handed every visible box again, each camera move and drag step
  // would store an empty entry for each and place its element's items anew.
  [[nodiscard]] bool updates_visible_set_on_camera_change() const override { return false; }
  [[nodiscard]] bool regather_on_preview_change() const override { return false; }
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
  void apply_arrived_layouts(VoskWorld& world);
  void blink_carets(VoskWorld& world) const;

  const varkel_base::clock::Clock& clock_;
  std::vector<EntityId> pending_;
  layout_jobs::LayoutJobs jobs_;
  // When the last layout pass began; none before the first.
  std::optional<double> last_pass_ms_;
  std::unordered_set<std::string> preloaded_fonts_;
  bool preloaded_ = false;
  bool privacy_applied_ = false;
  [[nodiscard]] bool awaiting_emoji_names() const;
  void request_emoji(VoskWorld& world);

  // Written by whoever answers the emoji request; none until text asks.
  std::shared_ptr<const varkel_plugin_svg::EmojiAtlasStatus> emoji_status_;
  bool glyph_names_seen_ = false;
  // Boxes laid out while some of their fonts lacked a face (still loading, or failed and
  // fetched again in the background), with those fonts and the manager's count of stored
  // atlases then: they are laid out again once a face arrived and such a font settled.
  struct StandIn {
    std::vector<std::string> fonts;
    std::uint64_t stored = 0;
  };
  std::unordered_map<EntityId, StandIn> measured_with_fallback_;
  bool awaiting_fonts_ = false;
  // The board's font manager, as last seen in the world, and its count of stored atlases
  // when the boxes measured with stand-ins were last looked at.
  std::weak_ptr<const varkel_plugin_text_element::font_manager::FontManager> fonts_;
  std::uint64_t seen_stored_atlases_ = 0;
  [[nodiscard]] bool face_arrived() const {
    const auto fonts = fonts_.lock();
    return fonts != nullptr && !measured_with_fallback_.empty() && fonts->stored_atlases != seen_stored_atlases_;
  }
};

}  // namespace varkel_plugin_text::plugin
