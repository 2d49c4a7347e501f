#pragma once
// How an element plugin describes itself to the core: its id, which entities it owns, its
// capabilities and options, the component factories and bounds providers it contributes,
// and the hooks the render host and the select tool call at fixed points of an edit. The
// registrar collects the descriptors and the plugins' world systems while a board loads.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/capabilities.hpp>
#include <varkel_core/components/handles.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_base/json.hpp>
#include <varkel_base/string_hash.hpp>
#include <varkel_core/systems/world_system.hpp>
#include <varkel_core/tools/hit_area.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_core/upload_handling.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_core/world.hpp>

namespace varkel_core::plugin_registry {

using capabilities::Capabilities;
using capabilities::Capability;
using bounds_provider_registry::BoundsProviderRegistry;
using entity::EntityId;
using world::VoskWorld;
using component_registry::ComponentRegistry;
using varkel_base::json::Json;
using tools::ToolContext;

// Where pasted elements go inside a container.
struct PasteTarget {
  EntityId container;
  std::size_t index = 0;
  friend bool operator==(const PasteTarget&, const PasteTarget&) = default;
};

// A press that drags a copy of an element out of its container.
struct DetachDrag {
  std::vector<Json> components;
  preview::CursorStyle cursor;
};

// Every descriptor answers every operation; a plugin overrides what differs from the
// defaults. Descriptors hold no state of their own: transient state lives in the preview.
// Operations take the world by write access because storage queries need it.
class RenderPluginDescriptor {
 public:
  using Entities = std::span<const EntityId>;

  virtual ~RenderPluginDescriptor() = default;

  // The plugin id ("shape", "flip-card", "layout").
  [[nodiscard]] virtual std::string_view id() const = 0;
  // The entity is an element of this plugin (false for plugins without element kinds).
  [[nodiscard]] virtual bool owns_entity(VoskWorld& world, EntityId entity) const = 0;
  // The description of the entity's options panel.
  [[nodiscard]] virtual std::optional<Json> get_options(VoskWorld& /*world*/, EntityId /*entity*/) const {
    return std::nullopt;
  }
  [[nodiscard]] virtual Capabilities get_capabilities(VoskWorld& /*world*/, EntityId /*entity*/) const { return {}; }
  // Registers the plugin's component factories.
  virtual void register_components(ComponentRegistry& components) const = 0;
  // Registers the plugin's bounds providers.
  virtual void register_bounds(BoundsProviderRegistry& /*bounds*/) const {}
  // Applies a property update from the selection toolbar to the selected entities.
  virtual void update_selection(VoskWorld& /*world*/, Entities /*entities*/, const Json& /*update*/) const {}
  // The update may be applied while the board is read-only.
  [[nodiscard]] virtual bool allows_read_only_update(VoskWorld& /*world*/, Entities /*entities*/,
                                                     const Json& /*update*/) const {
    return false;
  }
  virtual void apply_host_config(VoskWorld& /*world*/, const Json& /*config*/) const {}
  // Brings derived state up to date after update_selection changed `key`.
  virtual void reconcile_after_selection_update(VoskWorld& /*world*/, Entities /*entities*/,
                                                std::string_view /*key*/) const {}

  // ---- select tool hooks ----
  // A move drag of these entities begins.
  virtual void select_init_drag_preview(ToolContext& /*ctx*/, Entities /*entities*/) const {}
  // Component records of a detached copy that the drag carries, and the cursor it shows.
  [[nodiscard]] virtual std::optional<DetachDrag> select_begin_detach_drag(
      ToolContext& /*ctx*/, EntityId /*entity*/, std::string_view /*user_id*/,
      std::string_view /*display_name*/) const {
    return std::nullopt;
  }
  // None means no opinion.
  [[nodiscard]] virtual std::optional<bool> select_allows_hover_target(ToolContext& /*ctx*/,
                                                                       EntityId /*entity*/) const {
    return std::nullopt;
  }
  // The drag moved.
  virtual void select_update_drag_preview(ToolContext& /*ctx*/) const {}
  // The drag preview is cancelled.
  virtual void select_clear_drag_preview(ToolContext& /*ctx*/) const {}
  // What the select tool commits when the drag ends.
  [[nodiscard]] virtual std::optional<Json> select_finish_drag(ToolContext& /*ctx*/) const { return std::nullopt; }
  // Adjusts the records of one pasted element; `paste` carries the paste's further values.
  virtual void select_adjust_paste_components(ToolContext& /*ctx*/, std::optional<EntityId> /*target*/,
                                              std::vector<Json>& /*records*/, const Json& /*paste*/) const {}
  [[nodiscard]] virtual std::optional<PasteTarget> select_paste_target(ToolContext& /*ctx*/, Vec2 /*point*/) const {
    return std::nullopt;
  }
  // The candidate is not used for snapping.
  [[nodiscard]] virtual bool select_exclude_snap_candidate(ToolContext& /*ctx*/, Entities /*moving*/,
                                                           EntityId /*candidate*/) const {
    return false;
  }
  [[nodiscard]] virtual bool select_selection_needs_refresh(ToolContext& /*ctx*/, Entities /*entities*/) const {
    return false;
  }
  // None means no opinion.
  [[nodiscard]] virtual std::optional<components::handles::HandleMode> select_selection_handle_mode(
      ToolContext& /*ctx*/, Entities /*entities*/) const {
    return std::nullopt;
  }

  // ---- render host hooks ----
  // Nudging the z order of this selection is refused.
  [[nodiscard]] virtual bool host_blocks_z_nudge(VoskWorld& /*world*/, Entities /*entities*/) const {
    return false;
  }
  [[nodiscard]] virtual bool host_selection_needs_frame_refresh(VoskWorld& /*world*/,
                                                                Entities /*entities*/) const {
    return false;
  }
  // Entities to refresh after these are despawned.
  [[nodiscard]] virtual std::vector<EntityId> host_collect_despawn_refresh_targets(VoskWorld& /*world*/,
                                                                                   Entities /*entities*/) const {
    return {};
  }
  virtual void host_mark_refresh_targets_dirty(VoskWorld& /*world*/, Entities /*entities*/) const {}
};

// The descriptors by plugin id, iterated in registration order.
class RenderPluginRegistry {
 public:
  // A descriptor of the same id replaces the stored one in its place.
  void insert(std::unique_ptr<RenderPluginDescriptor> descriptor);

  [[nodiscard]] const RenderPluginDescriptor* get(std::string_view id) const;
  // The descriptor named by the entity's kind when it owns the entity, else the first that
  // claims it; null when none does.
  [[nodiscard]] const RenderPluginDescriptor* find_for_entity(VoskWorld& world, EntityId entity) const;
  // What every descriptor reports for the entity, in byte order, each once.
  // Every descriptor's capabilities of the entity, joined.
  [[nodiscard]] Capabilities get_capabilities_for_entity(VoskWorld& world, EntityId entity) const;
  [[nodiscard]] std::span<const std::unique_ptr<RenderPluginDescriptor>> descriptors() const {
    return descriptors_;
  }

  // The press targets the kinds draw on top of elements, asked in registration order.
  void add_hit_area(tools::hit_area::HitArea area) { hit_areas_.push_back(std::move(area)); }
  [[nodiscard]] std::span<const tools::hit_area::HitArea> hit_areas() const { return hit_areas_; }

  // What the files the board session uploads become, as the kinds that take them answer.
  [[nodiscard]] upload_handling::UploadHandlings& uploads() { return uploads_; }
  [[nodiscard]] const upload_handling::UploadHandlings& uploads() const { return uploads_; }

 private:
  std::vector<std::unique_ptr<RenderPluginDescriptor>> descriptors_;  // registration order
  std::vector<tools::hit_area::HitArea> hit_areas_;
  upload_handling::UploadHandlings uploads_;
  varkel_base::StringMap<std::size_t> by_id_;
};

// Filled while a board loads, then handed to the render host.
struct PluginRegistrar {
  // The components start with the core factories, ahead of every plugin's.
  PluginRegistrar();

  BoundsProviderRegistry bounds;
  std::vector<std::unique_ptr<systems::WorldSystem>> world_systems;
  std::vector<std::unique_ptr<systems::WorldSystem>> late_world_systems;
  ComponentRegistry components;
  RenderPluginRegistry plugins;

  // Registers the descriptor's factories and bounds providers, then stores it by id. A
  // later descriptor of the same id replaces the stored one, and nothing the earlier one
  // registered is undone.
  void register_plugin(std::unique_ptr<RenderPluginDescriptor> descriptor);
  void register_late_world_system(std::unique_ptr<systems::WorldSystem> system);
};

}  // namespace varkel_core::plugin_registry
