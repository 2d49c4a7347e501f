#pragma once
// The render plugin "animation": fetches each element's Lottie file once per path, parses it
// into a composition and records the composition's size for hit tests. Drawing joins later.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_plugin_animation/fetch.hpp>
#include <varkel_plugin_animation/lottie/model.hpp>
#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_plugin_animation::plugin {

using varkel_renderer::runtime::EntityId;
using varkel_renderer::runtime::VoskWorld;

// Starts one fetch that ends with an append to one of the queues.
using Fetch = std::function<void(std::string file_path, fetch::PendingQueue pending, fetch::FailedQueue failed)>;

class AnimationPlugin final : public varkel_renderer::runtime::RenderPlugin {
 public:
  // Fetches through the asset fetcher on the thread's local task set unless told otherwise.
  explicit AnimationPlugin(Fetch fetch = {});

  [[nodiscard]] std::string_view id() const override { return "animation"; }
  [[nodiscard]] bool owns_entity(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override;
  // Frames keep coming while a file is fetched or waits to be parsed.
  [[nodiscard]] bool requires_continuous_update() const override { return has_pending_work(); }
  [[nodiscard]] std::optional<double> continuous_update_delay_ms() const override;
  // Parses what was fetched, then starts a fetch for every path an element shows that is
  // neither loaded, in flight nor failed.
  void prepare(const VoskWorld& world, std::span<const EntityId> entities,
               varkel_renderer::runtime::PrepareContext& context,
               std::vector<varkel_renderer::runtime::RenderItem>& out) override;

  // A fetched file waits to be parsed or a fetch is under way; a failed path is not pending.
  [[nodiscard]] bool has_pending_work() const { return !pending_->empty() || !in_flight_.empty(); }
  [[nodiscard]] const lottie::Composition* composition(std::string_view file_path) const;

 private:
  void take_fetched();

  Fetch fetch_;
  fetch::PendingQueue pending_ = std::make_shared<fetch::PendingQueue::element_type>();
  fetch::FailedQueue failed_queue_ = std::make_shared<fetch::FailedQueue::element_type>();
  std::map<std::string, lottie::Composition, std::less<>> compositions_;
  std::set<std::string, std::less<>> in_flight_;
  // Never requested again by this plugin.
  std::set<std::string, std::less<>> failed_;
};

}  // namespace varkel_plugin_animation::plugin
