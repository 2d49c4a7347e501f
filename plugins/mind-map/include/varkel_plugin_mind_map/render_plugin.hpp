#pragma once
// The mind map's render plugin. It draws nothing of its own: each frame it is called, it
// turns the nodes into what other kinds draw (a label for the text plugin, a body for the
// shape-element plugin), hides the nodes under collapsed ancestors, removes nodes whose
// parent is gone and lays automatic maps out. A settled board costs one query of the change
// marks; a frame in which some nodes changed but no tree did visits those nodes and lays out
// their maps; a pass records no change where nothing changed.
#include <array>
#include <cstdint>
#include <string_view>

#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_core/components/bounds.hpp>
#include <varkel_plugin_mind_map/connectors.hpp>
#include <varkel_plugin_mind_map/layout.hpp>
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
  // What the hidden set and the maps' membership are built from.
  struct Structure {
    std::optional<EntityId> parent;
    EntityId root;
    bool collapsed = false;
    friend bool operator==(const Structure&, const Structure&) = default;
  };
  // Whether this frame needs no visit: nothing of a node changed and nothing is pending.
  [[nodiscard]] bool quiet(VoskWorld& world, bool loading, bool was_loading);
  // The changed nodes when only they need a visit: nothing was despawned, nothing pending,
  // and none of them is new or changed its parent, root or collapse. None asks for a pass
  // over every node.
  [[nodiscard]] std::optional<std::vector<EntityId>> changed_only(VoskWorld& world, bool loading,
                                                                  bool was_loading) const;
  void full_pass(VoskWorld& world, bool loading);
  void partial_pass(VoskWorld& world, const std::vector<EntityId>& nodes, bool loading);
  // One node's label, size, body and follower; whether it is still pending. Visibility as in
  // `hidden`; `visibility_changed` notes a node that was hidden or shown.
  bool visit(VoskWorld& world, EntityId node, bool loading, bool& visibility_changed) const;
  // Connectors and badges after the nodes were seen: everything again after a full pass or a
  // change of visibility, else only what the changed nodes can reach.
  void update_connectors(VoskWorld& world, bool everything);

  std::uint32_t node_count_ = 0;
  bool fonts_were_loading_ = false;
  bool settled_ = false;
  // As of the last full pass, and kept by every pass since.
  bool known_ = false;
  boost::unordered_flat_map<EntityId, Structure, std::hash<EntityId>> structure_;
  layout::EntitySet hidden_;
  // The world's change count at which every node was last seen drawn or hidden.
  std::optional<std::uint64_t> drawn_at_marks_;
  // Where each node stood in the way of connectors when they were last computed.
  connectors::NodeBoxMap obstacle_boxes_;
};

}  // namespace varkel_plugin_mind_map::renderer
