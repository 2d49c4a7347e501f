#pragma once
// The task card's render plugin. It draws nothing itself: when cards change it brings each
// changed card's own shape components and its children up to date (the shape-element, text and
// image kinds draw them), sees to it that titles in view are laid out in time, and places the
// two scroll buttons of a collapsed card whose title does not fit.
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_plugin_task_card::renderer {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

inline constexpr std::string_view kPluginId = "task-card";

// Which cards an update rebuilds.
enum class RebuildScope : std::uint8_t {
  Changed,  // the cards the dirty tracker names, through their own components or a child's
  Every,    // every card, as after a font change, a world-wide refresh or a despawn
};

class TaskCardPlugin final : public varkel_renderer::runtime::RenderPlugin {
 public:
  [[nodiscard]] std::string_view id() const override { return kPluginId; }
  void update_world(VoskWorld& world, std::span<const EntityId> entities, double now_ms) override;
  [[nodiscard]] bool needs_world_update_on_viewport_change() const override { return deferred_layouts_; }
  // (cards, cards), as the last prepare counted them.
  [[nodiscard]] std::array<std::uint32_t, 2> stats() const override { return {card_count_, card_count_}; }
  [[nodiscard]] bool requires_continuous_update() const override { return !layouts_settled_; }
  [[nodiscard]] std::optional<double> continuous_update_delay_ms() const override { return 0.0; }
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override;
  void prepare(const VoskWorld& world, std::span<const EntityId> entities,
               varkel_renderer::runtime::PrepareContext& context,
               std::vector<varkel_renderer::runtime::RenderItem>& out) override;

  // The rebuild pass on its own, for the world's cards of the scope.
  void rebuild(VoskWorld& world, RebuildScope scope);

  [[nodiscard]] bool layouts_settled() const { return layouts_settled_; }
  [[nodiscard]] bool deferred_layouts() const { return deferred_layouts_; }

 private:
  // Whether a title in view still waits for its layout.
  [[nodiscard]] bool settle_scan(VoskWorld& world);

  std::optional<varkel_core::components::runtime_resources::CameraViewport> last_camera_;
  std::uint32_t card_count_ = 0;
  bool fonts_were_loading_ = false;
  bool layouts_settled_ = false;
  bool deferred_layouts_ = false;
};

}  // namespace varkel_plugin_task_card::renderer
