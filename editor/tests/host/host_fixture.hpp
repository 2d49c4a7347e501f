/*
 * Builds a render host from fakes and keeps a way to look into each of them. HostFixture takes raw
 * pointers to the runtime and the select tool before it moves them into the host's parts, so tests
 * can steer and read them while the host owns them. frame_at sets the clock and renders, which
 * reaches FakeRuntime::tick_to_texture. The tools write to one shared log, and the host's events
 * are appended to a list through its callback.
 */
#pragma once
// A render host on a manual clock with a recording runtime in place of the GPU loop: what
// the frame step draws is written down, and what it reports arrives at the event sink.
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core_factories.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_editor/host/render_host.hpp>

namespace varkel_editor::host::testing {

namespace camera = varkel_renderer::camera;
namespace gpu = varkel_renderer::gpu;
namespace runtime = varkel_renderer::runtime;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// Marks the test's elements, which get the plain bounds provider.
struct Element {};

// Contributes nothing to a frame: prepare adds no items. It only keeps the configurations it
// receives and answers with the flags the test chose.
class FakePlugin final : public runtime::RenderPlugin {
 public:
  explicit FakePlugin(std::string id, bool full_rebuild = false) : id_(std::move(id)), full_rebuild_(full_rebuild) {}
  std::string_view id() const override { return id_; }
  std::vector<varkel_core::component_type::Key> deps() const override { return {}; }
  void prepare(const VoskWorld&, std::span<const EntityId>, runtime::PrepareContext&,
               std::vector<runtime::RenderItem>&) override {}
  // Kept in order of arrival, so a test can check both how often and with what the plugin was
  // configured.
  void configure(const Json& config) override { configs.push_back(config); }
  bool configure_needs_full_rebuild() const override { return full_rebuild_; }
  bool requires_continuous_update() const override { return continuous; }

  std::vector<Json> configs;
  // Can be switched by the test at any time, unlike the id and the rebuild flag, which are fixed
  // at construction.
  bool continuous = false;

 private:
  std::string id_;
  bool full_rebuild_;
};

// Stands in for the GPU loop: records each call and ends a tick as the loop does, by
// clearing the world's change tracking and the preview's changed flag.
class FakeRuntime final : public runtime::loop::RuntimeLoop {
 public:
  // What one tick was given. Camera and overlay count are stored as values, so later changes to
  // the host or preview do not alter the record.
  struct Tick {
    camera::Camera camera;
    std::size_t overlays = 0;
    float scale_factor = 0.0f;
    std::uint32_t width = 0, height = 0;
  };

  runtime::RenderFrame tick_to_texture(VoskWorld& world, const camera::Camera& camera, PreviewState& preview,
                                       const varkel_gpu::Texture&, float scale_factor, std::uint32_t width,
                                       std::uint32_t height) override {
    ticks.push_back({camera, preview.overlays.size(), scale_factor, width, height});
    world.dirty.clear();
    preview.dirty = false;
    // Counts down once a tick and stops at 0, as the unsigned value would otherwise wrap to its
    // maximum. Set to 2, it reads 1, 0, 0 after three ticks.
    if (countdown > 0) --countdown;
    runtime::RenderFrame frame;
    // The number of this tick, counted from 1, so the returned frame tells which tick produced it.
    frame.draw_calls = static_cast<std::uint32_t>(ticks.size());
    return frame;
  }
  // There is never a GPU context here: the setter below drops what it is given.
  gpu::GpuContext* gpu_context() override { return nullptr; }
  void set_gpu_context(gpu::GpuContext) override {}
  void resize_plugins(std::uint32_t width, std::uint32_t height) override { resizes.emplace_back(width, height); }
  std::span<const std::unique_ptr<runtime::RenderPlugin>> plugins() const override { return plugin_list; }
  // Searches by id and returns the first match, or null when no plugin has it. The list keeps
  // ownership.
  runtime::RenderPlugin* plugin(std::string_view id) override {
    for (const auto& plugin : plugin_list) {
      if (plugin->id() == id) return plugin.get();
    }
    return nullptr;
  }
  // Stores the id as a string of its own, since a view may not outlive the call.
  void force_update(std::string_view id) override { forced.emplace_back(id); }
  std::uint32_t full_rebuild_countdown() const override { return countdown; }
  void set_full_rebuild_countdown(std::uint32_t frames) override { countdown = frames; }
  bool has_pending() const override { return pending; }

  std::vector<Tick> ticks;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> resizes;
  // Empty until a test adds plugins, and the owner of those it adds.
  std::vector<std::unique_ptr<runtime::RenderPlugin>> plugin_list;
  std::vector<std::string> forced;
  std::uint32_t countdown = 0;
  // Set by the test alone; a tick does not clear it.
  bool pending = false;
};

// A tool that writes down its life, can leave an overlay on each update and can answer
// each update with an event named after it.
class LoggingTool final : public varkel_core::tools::Tool {
 public:
  // Holds the log by reference, so several tools can share one and the order of calls across them
  // shows. The log must outlive the tool.
  LoggingTool(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  std::string_view name() const override { return name_; }
  varkel_core::tools::ToolResponse on_input(const varkel_core::tools::RawInputEvent&,
                                            varkel_core::tools::ToolContext&) override {
    // Input leaves no line in the log and gets an empty response.
    return {};
  }
  varkel_core::tools::ToolResponse update(varkel_core::tools::ToolContext& ctx) override {
    log_.push_back(name_ + ":update");
    // Adds one overlay at each update and removes none, so whatever piles up is visible in the
    // next Tick.
    if (overlay_on_update) ctx.preview.add_overlay(varkel_core::preview::ScreenRect{0, 0, 1, 1});
    varkel_core::tools::ToolResponse response;
    if (answer_on_update) response.events.push_back(UIEvent{name_ + ":answer", std::nullopt});
    return response;
  }
  void on_activate(varkel_core::tools::ToolContext&) override { log_.push_back(name_ + ":activate"); }
  void on_deactivate(varkel_core::tools::ToolContext&) override { log_.push_back(name_ + ":deactivate"); }
  // The options follow the name as JSON text, in the form "laser:options:" and then the dump.
  void apply_options(const Json& options) override { log_.push_back(name_ + ":options:" + options.dump()); }

  bool overlay_on_update = false;
  bool answer_on_update = false;

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

class HostFixture {
 public:
  // The test's elements get the provider given, the plain one by default.
  explicit HostFixture(std::shared_ptr<const varkel_core::components::bounds_provider::BoundsProvider> element_bounds =
                           std::make_shared<varkel_core::components::bounds_provider::BoundsProvider>()) {
    RenderHostParts parts;
    auto fake = std::make_unique<FakeRuntime>();
    // Taken before the move below, after which the local pointer is null.
    runtime = fake.get();
    parts.runtime = std::move(fake);
    auto select = std::make_unique<LoggingTool>("select", log);
    select_tool = select.get();
    parts.tools.register_tool(std::move(select));
    parts.tools.register_tool(std::make_unique<LoggingTool>("laser", log));
    parts.bounds_providers.register_for_component<Element>(std::move(element_bounds));
    auto registry = std::make_shared<varkel_core::component_registry::ComponentRegistry>();
    varkel_core::components::register_core_factories(*registry);
    parts.component_registry = std::move(registry);
    host = std::make_unique<RenderHost>(std::move(parts), clock);
    // Set after construction, so what the host might raise while being built is not recorded. The
    // lambda holds the fixture's address, so the fixture must stay in place.
    host->event_callback = [this](UIEvent event) { events.push_back(std::move(event)); };
  }

  // ms is an absolute reading of the clock, which starts at 1000, and not a step forward.
  runtime::RenderFrame frame_at(double ms) {
    clock.set(ms);
    return host->render_to_texture({}, 1280, 720);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& event : events) out.push_back(event.name);
    return out;
  }

  // Members are destroyed in reverse order, so the host goes first, while the clock, log and event
  // list it works with still exist. Keep host last.
  varkel_base::clock::ManualClock clock{1000.0};
  std::vector<std::string> log;
  std::vector<UIEvent> events;
  // Points into the host's parts and is valid only as long as host is.
  FakeRuntime* runtime = nullptr;
  LoggingTool* select_tool = nullptr;
  std::unique_ptr<RenderHost> host;
};

}  // namespace varkel_editor::host::testing
