/*
 * Connects embed cards to the board's registries and answers its questions about them. The
 * presence of an IframeSource decides what counts as a card, and the options are read from that
 * component. The descriptor registers the record's factory and a bounds provider, which tests hits
 * against the rotated card. Selection updates go the other way and patch the preview fields of the
 * source. The descriptor keeps no state of its own.
 */
#include <varkel_plugin_iframe_element/descriptor.hpp>

#include <cmath>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_plugin_iframe_element/components.hpp>
#include <varkel_plugin_iframe_element/factory.hpp>

namespace varkel_plugin_iframe_element {

using components::IframeSource;
using varkel_base::json::Json;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

namespace bounds {

// Turns the point back instead of turning the box, so that a plain range check is enough. With a
// 480 by 340 card centred at (0, 0) and turned by 90 degrees, the point (0, 200) becomes about
// (200, 0) and hits, though it misses the unturned card. Points on the edge count as hits.
bool IframeBoundsProvider::hit_test(const Transform& transform, const BoundingBox& local, Vec2 point) const {
  const Vec2 a{local.min.x * transform.scale.x + transform.position.x, local.min.y * transform.scale.y + transform.position.y};
  const Vec2 b{local.max.x * transform.scale.x + transform.position.x, local.max.y * transform.scale.y + transform.position.y};
  // A negative scale swaps the corners, so they are sorted again; otherwise a mirrored card could
  // not be hit.
  const Vec2 lo{std::min(a.x, b.x), std::min(a.y, b.y)}, hi{std::max(a.x, b.x), std::max(a.y, b.y)};
  const Vec2 c{(lo.x + hi.x) / 2.0f, (lo.y + hi.y) / 2.0f};
  const float dx = point.x - c.x, dy = point.y - c.y;
  const float cos = std::cos(transform.rotation), sin = std::sin(transform.rotation);
  const float x = c.x + dx * cos + dy * sin, y = c.y - dx * sin + dy * cos;
  return lo.x <= x && x <= hi.x && lo.y <= y && y <= hi.y;
}

// The answer is the same for every gesture: the source's record type, under which the factory is
// registered.
std::optional<ComponentTypes> IframeBoundsProvider::transform_snapshot_components(TransformGesture /*gesture*/) const {
  return ComponentTypes{std::string(components::kIframeSourceType)};
}

}  // namespace bounds

bool IframeElementPluginDescriptor::owns_entity(VoskWorld& world, EntityId entity) const {
  return world.get<IframeSource>(entity) != nullptr;
}

std::optional<Json> IframeElementPluginDescriptor::get_options(VoskWorld& world, EntityId entity) const {
  const auto* source = world.get<IframeSource>(entity);
  if (source == nullptr) return std::nullopt;
  return Json{{"url", source->url},
              {"embed_url", source->embed_url},
              {"kind", components::to_string(source->kind)},
              {"title", source->title},
              {"provider", source->provider}};
}

void IframeElementPluginDescriptor::register_components(
    varkel_core::component_registry::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<factory::IframeSourceFactory>());
}

void IframeElementPluginDescriptor::register_bounds(
    varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const {
  // Made on the first call and shared by every registry that asks; this works because the provider
  // holds no state.
  static const auto provider = std::make_shared<const bounds::IframeBoundsProvider>();
  bounds.register_for_component<IframeSource>(provider);
}

void IframeElementPluginDescriptor::update_selection(VoskWorld& world, Entities entities, const Json& update) const {
  const Json* preview = varkel_core::tagged_json::member(update, "preview_url");
  const Json* key = varkel_core::tagged_json::member(update, "preview_object_key");
  // A value that is no string is treated as absent. When neither key is left, the function returns
  // before any card is patched.
  if (preview != nullptr && !preview->is_string()) preview = nullptr;
  if (key != nullptr && !key->is_string()) key = nullptr;
  if (preview == nullptr && key == nullptr) return;
  for (const EntityId entity : entities) {
    // A selection may hold other elements or entities that are already gone; these are skipped.
    if (!world.contains(entity) || world.get<IframeSource>(entity) == nullptr) continue;
    (void)world.patch<IframeSource>(entity, [&](IframeSource& source) {
      // Only the given fields are written, so a new preview address alone leaves the object key as
      // it was.
      if (preview != nullptr) source.preview_url = preview->get<std::string>();
      if (key != nullptr) source.preview_object_key = key->get<std::string>();
    });
  }
}

}  // namespace varkel_plugin_iframe_element
