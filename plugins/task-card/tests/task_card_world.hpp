#pragma once
// A world with task cards read from their records, the plugin that builds their pictures and,
// when asked for, the generated fonts; for the tests of what a card becomes.
#include <memory>
#include <string_view>

#include <gtest/gtest.h>

#include <varkel_base/clock.hpp>
#include <varkel_base/json.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_plugin_task_card/children.hpp>
#include <varkel_plugin_task_card/factory.hpp>
#include <varkel_plugin_task_card/render_plugin.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/local_fonts.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>

namespace varkel_plugin_task_card::testing {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// A clock that stands still, for the caret blinks of the titles.
inline const varkel_base::clock::ManualClock& test_clock() {
  static const varkel_base::clock::ManualClock clock;
  return clock;
}

inline varkel_base::json::Json parse(std::string_view text) { return *varkel_base::json::parse(text); }

// The card's title box as if its last layout had made its text `height` high.
inline void lay_out(VoskWorld& world, EntityId card, float height) {
  auto* box = world.get_mut<varkel_plugin_text::components::TextBoxContent>(card);
  ASSERT_NE(box, nullptr);
  box->layoutCache = varkel_plugin_text::layout::LayoutResult{};
  box->layoutCache->content_height = height + 2.0f * box->padding;
}

struct CardWorld {
  VoskWorld world;
  factory::TaskCardFactory factory;
  renderer::TaskCardPlugin plugin;

  // The roboto faces of the build's asset root, so that titles are laid out.
  void with_fonts() {
    auto fonts = varkel_plugin_text::local_fonts::read_font(varkel_base::testing::build_path("asset-root"), "roboto");
    ASSERT_TRUE(fonts);
    varkel_plugin_text_element::font_loading::share_with_world(
        world, std::make_shared<varkel_plugin_text_element::font_manager::FontManager>(std::move(*fonts)));
  }
  // A new entity read from the record, with the change marks of its reading cleared.
  EntityId card(std::string_view record = R"({"type": "task-card"})") {
    const EntityId entity = world.spawn_empty();
    EXPECT_TRUE(factory.add_to_entity(world, entity, parse(record)).has_value()) << record;
    world.dirty.clear();
    return entity;
  }
  // One frame of the plugin: its update, then the marks cleared as the frame's end clears them.
  void frame() {
    plugin.update_world(world, {}, 0.0);
    world.dirty.clear();
  }
  // Frames until the plugin settles and writes nothing more (at most 20).
  void settle() {
    for (int i = 0; i < 20; ++i) {
      const auto before = world.dirty.marks();
      frame();
      if (plugin.layouts_settled() && world.dirty.marks() == before) return;
    }
    ADD_FAILURE() << "the cards never came to rest";
  }
  [[nodiscard]] std::optional<EntityId> child(EntityId card, std::uint8_t slot) const {
    const auto index = renderer::build_child_index(world);
    const auto found = index.find({card, slot});
    if (found == index.end()) return std::nullopt;
    return found->second;
  }
  template <class T>
  const T& get(EntityId entity) const {
    const T* value = world.get<T>(entity);
    EXPECT_NE(value, nullptr);
    return *value;
  }
};

}  // namespace varkel_plugin_task_card::testing
