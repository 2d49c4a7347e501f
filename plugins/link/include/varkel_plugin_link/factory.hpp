#pragma once
// The "link" record: a URL and an optional favicon address riding on an element of any kind
// as its EntityLink. Every change keeps the index of same-board links up to date.
#include <optional>
#include <string_view>

#include <varkel_core/component_registry.hpp>

namespace varkel_plugin_link::factory {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentResult;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

inline constexpr std::string_view kLinkType = "link";

class LinkFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return kLinkType; }
  // A "url" that is no string reads as empty; a "faviconUrl" that is no string or empty as
  // none. Fails "Failed to insert EntityLink: {}" only for an entity the world lacks.
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  // Replaces the whole link: a record without "faviconUrl" drops the favicon.
  [[nodiscard]] ComponentResult set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<Json> to_sync_value(const VoskWorld& world, EntityId entity) const override {
    return to_value(world, entity);
  }
  // A link has no position.
  void apply_paste_offset(Json& /*record*/, float /*dx*/, float /*dy*/) const override {}
  void on_external_update(VoskWorld& world, EntityId entity) const override;
};

}  // namespace varkel_plugin_link::factory
