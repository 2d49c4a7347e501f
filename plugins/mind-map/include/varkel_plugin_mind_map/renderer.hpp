#pragma once
// The mind map's render plugin. It draws nothing of its own: each frame it is called, it
// turns the nodes into what other kinds draw (a label for the text plugin, a body for the
// shape-element plugin), hides the nodes under collapsed ancestors, removes nodes whose
// parent is gone and lays automatic maps out. A settled board costs one query of the change
// marks; a pass over the maps records no change where nothing changed.
#include <array>
#include <cstdint>
#include <string_view>

#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_plugin_mind_map::renderer {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

inline constexpr std::string_view kPluginId = "mindmap-node";

class MindMapPlugin final : public varkel_renderer::runtime::RenderPlugin {
 public:
  [[nodiscard]] std::string_view id() const override { return kPluginId; }
  void update_world(VoskWorld& world, std::span<const EntityId> entities, double now_ms) override;
  [[nodiscard]] std::array<std::uint32_t, 2> stats() const override { return {node_count_, node_count_}; }
  // Until every titled node has a laid-out label.
  [[nodiscard]] bool requires_continuous_update() const override { return !settled_; }
  [[nodiscard]] bool transform_requires_full_render(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override;
  // Counts the nodes; draws nothing.
  void prepare(const VoskWorld& world, std::span<const EntityId> entities,
               varkel_renderer::runtime::PrepareContext& context,
               std::vector<varkel_renderer::runtime::RenderItem>& out) override;

  [[nodiscard]] bool settled() const { return settled_; }

 private:
  // Whether this frame needs no pass: nothing of a node changed and nothing is pending.
  [[nodiscard]] bool quiet(VoskWorld& world, bool loading, bool was_loading) const;
  void full_pass(VoskWorld& world, bool loading);

  std::uint32_t node_count_ = 0;
  bool fonts_were_loading_ = false;
  bool settled_ = false;
};

}  // namespace varkel_plugin_mind_map::renderer
