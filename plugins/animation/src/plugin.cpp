/*
 * Loads the animation files that entities refer to and keeps their parsed compositions by path,
 * without drawing anything. Each prepare call first collects what earlier fetches delivered
 * through the two shared queues, then starts a fetch for a path it has neither parsed, nor
 * requested, nor seen fail. A path therefore moves from in_flight_ to compositions_ or failed_, or
 * back to unrequested when its JSON does not parse.
 */
#include <varkel_plugin_animation/plugin.hpp>

#include <varkel_base/log.hpp>
#include <varkel_plugin_animation/components.hpp>
#include <varkel_plugin_animation/descriptor.hpp>
#include <varkel_plugin_animation/lottie/parser.hpp>

namespace varkel_plugin_animation::plugin {
namespace {

auto logger() { return varkel_base::log::logger("varkel_plugin_animation::plugin"); }

}  // namespace

AnimationPlugin::AnimationPlugin(Fetch fetch) : fetch_(std::move(fetch)) {
  if (!fetch_) fetch_ = &fetch::spawn_fetch;
}

bool AnimationPlugin::owns_entity(const VoskWorld& world, EntityId entity) const {
  return world.get<components::Animation>(entity) != nullptr;
}

std::vector<varkel_core::component_type::Key> AnimationPlugin::deps() const { return animation_deps(); }

std::optional<double> AnimationPlugin::continuous_update_delay_ms() const {
  // Zero asks for the next update at once, so that a delivery is collected even when nothing else
  // changes; with no work pending, no update is asked for.
  if (has_pending_work()) return 0.0;
  return std::nullopt;
}

const lottie::Composition* AnimationPlugin::composition(std::string_view file_path) const {
  const auto found = compositions_.find(file_path);
  return found == compositions_.end() ? nullptr : &found->second;
}

void AnimationPlugin::take_fetched() {
  for (std::string& path : *failed_queue_) {
    in_flight_.erase(path);
    failed_.insert(std::move(path));
  }
  failed_queue_->clear();
  std::vector<fetch::PendingAnimation> fetched;
  // The swap empties the shared queue in one step, so each delivery is handled once.
  fetched.swap(*pending_);
  for (fetch::PendingAnimation& item : fetched) {
    if (compositions_.contains(item.path)) continue;
    in_flight_.erase(item.path);
    auto composition = lottie::LottieParser::load(item.json);
    if (!composition) {
      // Not failed: the next element that shows the path asks for it again.
      logger()->error("Failed to parse animation {}: {}", item.path, composition.error().message);
      continue;
    }
    logger()->info("Parsed animation: {} ({}x{}, {} layers, frames {}-{})", item.path, composition->width,
                   composition->height, composition->layers.size(), composition->in_point, composition->out_point);
    fetch::store_composition_dimensions(item.path, composition->width, composition->height);
    compositions_.insert_or_assign(std::move(item.path), std::move(*composition));
  }
}

void AnimationPlugin::prepare(const VoskWorld& world, std::span<const EntityId> entities,
                              varkel_renderer::runtime::PrepareContext& /*context*/,
                              std::vector<varkel_renderer::runtime::RenderItem>& /*out*/) {
  take_fetched();
  for (const EntityId entity : entities) {
    const auto* animation = world.get<components::Animation>(entity);
    if (animation == nullptr || animation->file_path.empty()) continue;
    const std::string& path = animation->file_path;
    if (compositions_.contains(path) || in_flight_.contains(path) || failed_.contains(path)) continue;
    // Marked before the fetch starts, so a second entity with the same path in this loop does not
    // fetch it again.
    in_flight_.insert(path);
    fetch_(path, pending_, failed_queue_);
  }
}

}  // namespace varkel_plugin_animation::plugin
