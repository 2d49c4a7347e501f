#pragma once
// A render host with its own parts (commits, selection events, wire ids), a
// scripted tool that records what reaches it, and elements with the plain bounds provider.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/core_factories.hpp>
#include <varkel_editor/host/render_host.hpp>

#include "host_fixture.hpp"

namespace varkel_editor::host::testing {

namespace tool_input = varkel_core::tools::tool_input;
using varkel_core::tools::ToolResponse;

// Records every event it receives and answers with the queued response, if any.
class ScriptedTool final : public varkel_core::tools::Tool {
 public:
  ScriptedTool(std::string name, std::optional<std::string_view> shortcut)
      : name_(std::move(name)), shortcut_(shortcut) {}
  std::string_view name() const override { return name_; }
  std::optional<std::string_view> shortcut() const override { return shortcut_; }
  ToolResponse on_input(const tool_input::RawInputEvent& event, varkel_core::tools::ToolContext& ctx) override {
    seen.push_back(event);
    if (cursor) ctx.preview.set_cursor(*cursor);
    return std::exchange(next, {});
  }

  std::vector<tool_input::RawInputEvent> seen;
  ToolResponse next;
  std::optional<varkel_core::preview::CursorStyle> cursor;

 private:
  std::string name_;
  std::optional<std::string_view> shortcut_;
};

// A registry holding the core records, as a board's setup gives it.
inline std::shared_ptr<varkel_core::component_registry::ComponentRegistry> core_registry() {
  auto registry = std::make_shared<varkel_core::component_registry::ComponentRegistry>();
  varkel_core::components::register_core_factories(*registry);
  return registry;
}

// A "bounds" record from the origin to (w, h).
inline varkel_base::json::Json bounds_record(float w, float h) {
  return {{"type", "bounds"}, {"min", {0, 0}}, {"max", {w, h}}};
}

class BoardFixture {
 public:
  explicit BoardFixture(std::shared_ptr<const varkel_core::component_registry::ComponentRegistry> registry =
                            core_registry()) {
    RenderHostParts parts;
    parts.runtime = std::make_unique<FakeRuntime>();
    auto select_tool = std::make_unique<ScriptedTool>("select", "KeyV");
    auto laser_tool = std::make_unique<ScriptedTool>("laser", "KeyL");
    select = select_tool.get();
    laser = laser_tool.get();
    parts.tools.register_tool(std::move(select_tool));
    parts.tools.register_tool(std::move(laser_tool));
    parts.bounds_providers.register_for_component<Element>(
        std::make_shared<varkel_core::components::bounds_provider::BoundsProvider>());
    parts.component_registry = std::move(registry);
    host = std::make_unique<RenderHost>(std::move(parts), clock);
    host->event_callback = [this](UIEvent event) { events.push_back(std::move(event)); };
    host->flush_ui_events();
    events.clear();
  }

  // An element at (x, y) of size w x h.
  EntityId element(float x, float y, float w, float h, float rotation = 0.0f) {
    const EntityId e = host->world.spawn_empty();
    host->world.put(e, Element{});
    host->world.put(e, Transform{{x, y}, {1, 1}, rotation, 0});
    host->world.put(e, BoundingBox{{0, 0}, {w, h}});
    return e;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& event : events) out.push_back(event.name);
    return out;
  }
  std::vector<const UIEvent*> named(std::string_view name) const {
    std::vector<const UIEvent*> out;
    for (const auto& event : events) {
      if (event.name == name) out.push_back(&event);
    }
    return out;
  }

  varkel_base::clock::ManualClock clock{1000.0};
  std::vector<UIEvent> events;
  ScriptedTool* select = nullptr;
  ScriptedTool* laser = nullptr;
  std::unique_ptr<RenderHost> host;
};

}  // namespace varkel_editor::host::testing
