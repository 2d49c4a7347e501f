#pragma once
// A runtime loop without a GPU: it runs the world updates of its render plugins as the real
// loop does (when their components changed, while they ask for continuous updates, when
// forced, or when the hovered entity changes to or from one they own), draws nothing, and ends each tick by clearing the world's change tracking and
// reporting the drag texture ready, so that the host's frame steps, the select tool's drags
// and the plugins' own world work run as they would on a board.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_renderer/runtime/loop.hpp>

namespace varkel_board {

using namespace varkel_renderer;

class HeadlessRuntime final : public runtime::loop::RuntimeLoop {
 public:
  explicit HeadlessRuntime(const varkel_base::clock::Clock& clock) : clock_(clock) {}

  void register_plugin(std::unique_ptr<runtime::RenderPlugin> plugin) { plugins_.push_back(std::move(plugin)); }
  void add_late_world_system(std::unique_ptr<varkel_core::systems::WorldSystem> system) {
    late_systems_.push_back(std::move(system));
  }
  // The plugins' world set-up, once: at the first tick at the latest.
  void init_world(runtime::loop::VoskWorld& world) {
    if (world_initialised_) return;
    for (const auto& plugin : plugins_) plugin->init_world(world);
    world_initialised_ = true;
  }

  runtime::RenderFrame tick_to_texture(runtime::loop::VoskWorld& world, const camera::Camera&,
                                       runtime::loop::PreviewState& preview, const varkel_gpu::Texture&, float,
                                       std::uint32_t, std::uint32_t) override {
    init_world(world);
    update_plugins(world);
    // After the plugins' world updates, as the loop runs them.
    for (const auto& system : late_systems_) system->update(world, preview);
    world.dirty.clear();
    // As after the loop's direct draw: a held-back move may go on.
    preview.set_custom_silent(varkel_core::preview::kSelectDragTextureReadyKey, true);
    return {};
  }
  gpu::GpuContext* gpu_context() override { return nullptr; }
  void set_gpu_context(gpu::GpuContext) override {}
  void resize_plugins(std::uint32_t, std::uint32_t) override {}
  std::span<const std::unique_ptr<runtime::RenderPlugin>> plugins() const override { return plugins_; }
  runtime::RenderPlugin* plugin(std::string_view id) override {
    const auto it = std::ranges::find_if(plugins_, [&](const auto& plugin) { return plugin->id() == id; });
    return it == plugins_.end() ? nullptr : it->get();
  }
  void force_update(std::string_view id) override { forced_.emplace(id); }
  std::uint32_t full_rebuild_countdown() const override { return 0; }
  void set_full_rebuild_countdown(std::uint32_t) override {}
  bool has_pending() const override { return false; }

 private:
  void update_plugins(runtime::loop::VoskWorld& world) {
    for (const std::string_view id : hover_.woken(world, plugins_)) forced_.emplace(id);
    const auto& dirty = world.dirty;
    for (const auto& plugin : plugins_) {
      bool due = dirty.all_changed || !dirty.despawned.empty() || !dirty.created_unindexed.empty() ||
                 forced_.contains(std::string(plugin->id())) || plugin->requires_continuous_update();
      for (const auto type : plugin->deps()) {
        const auto changed = dirty.changed_by_type.find(type);
        due = due || (changed != dirty.changed_by_type.end() && !changed->second.empty());
      }
      if (!due) continue;
      // As the real loop hands them over: every entity the plugin owns.
      std::vector<varkel_core::entity::EntityId> owned;
      world.each<>([&](varkel_core::entity::EntityId entity) {
        if (plugin->owns_entity(world, entity)) owned.push_back(entity);
      });
      plugin->update_world(world, owned, clock_.now_ms());
    }
    forced_.clear();
  }

  const varkel_base::clock::Clock& clock_;
  std::vector<std::unique_ptr<runtime::RenderPlugin>> plugins_;
  std::vector<std::unique_ptr<varkel_core::systems::WorldSystem>> late_systems_;
  std::set<std::string, std::less<>> forced_;
  runtime::loop::HoverWake hover_;
  bool world_initialised_ = false;
};

}  // namespace varkel_board
