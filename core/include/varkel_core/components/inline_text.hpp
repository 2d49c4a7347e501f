#pragma once
// In-place editing of an element: the hooks through which the select tool and the host
// enter, drive and leave it. An element kind that edits in place composes one InlineText
// and its bounds provider hands it out; a kind without one is never edited in place. An
// implementation overrides only what differs from the defaults below, which do nothing.
//
// Points are world points unless named local: the click in the element's own unscaled
// coordinates, from its box's minimum corner.
#include <optional>
#include <string>
#include <string_view>

#include <varkel_core/entity.hpp>
#include <varkel_core/text/edit_context.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_core/world.hpp>

namespace varkel_core::components::inline_text {

using entity::EntityId;
using world::VoskWorld;

// A key as the host hands it over: key codes are named as "ArrowLeft", "Backspace", "KeyA".
struct KeyInput {
  std::string_view key;
  std::string_view code;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool meta = false;
};

class InlineText {
 public:
  virtual ~InlineText() = default;

  // The component whose record is committed when editing ends.
  [[nodiscard]] virtual std::optional<std::string> commit_component() const { return std::nullopt; }

  virtual void enter_interactive(VoskWorld& /*world*/, EntityId /*entity*/, std::optional<Vec2> /*local*/) const {}
  virtual void handle_double_click(VoskWorld& /*world*/, EntityId /*entity*/, std::optional<Vec2> /*local*/,
                                   std::optional<Vec2> /*world_point*/) const {}
  virtual void exit_interactive(VoskWorld& /*world*/, EntityId /*entity*/) const {}
  // Answers whether the key was consumed.
  virtual bool handle_key_input(VoskWorld& /*world*/, EntityId /*entity*/, const KeyInput& /*key*/) const {
    return false;
  }
  // Whether the caret is at the text's boundary in the direction of the arrow key
  // ("ArrowLeft", "ArrowRight", "ArrowUp" or "ArrowDown").
  [[nodiscard]] virtual bool caret_at_text_boundary(const VoskWorld& /*world*/, EntityId /*entity*/,
                                                    std::string_view /*arrow*/) const {
    return false;
  }
  // The entity to move editing to in the direction of the arrow key.
  [[nodiscard]] virtual std::optional<EntityId> neighbor_entity(const VoskWorld& /*world*/, EntityId /*entity*/,
                                                                std::string_view /*arrow*/) const {
    return std::nullopt;
  }
  // Answers whether editing began; an element that does not begin discards the seed.
  virtual bool begin_edit_seeded(VoskWorld& /*world*/, EntityId /*entity*/, std::optional<std::string> /*seed*/) const {
    return false;
  }
  [[nodiscard]] virtual std::optional<std::string> editing_selected_text(const VoskWorld& /*world*/,
                                                                         EntityId /*entity*/) const {
    return std::nullopt;
  }
  // The text being edited as the document's text authority takes it.
  [[nodiscard]] virtual std::optional<text::CanonicalTextEditContext> canonical_text_edit_context(
      const VoskWorld& /*world*/, EntityId /*entity*/) const {
    return std::nullopt;
  }
  // Places the selection after the document's text changed; answers whether it was placed.
  virtual bool set_canonical_text_selection(VoskWorld& /*world*/, EntityId /*entity*/, text::TextPoint /*anchor*/,
                                            text::TextPoint /*focus*/) const {
    return false;
  }
  // Answers whether the text was inserted.
  virtual bool insert_text(VoskWorld& /*world*/, EntityId /*entity*/, std::string_view /*text*/) const { return false; }
  virtual void start_drag_selection(VoskWorld& /*world*/, EntityId /*entity*/, Vec2 /*point*/) const {}
  virtual void update_drag_selection(VoskWorld& /*world*/, EntityId /*entity*/, Vec2 /*point*/) const {}
  virtual void end_drag_selection(VoskWorld& /*world*/, EntityId /*entity*/) const {}
};

}  // namespace varkel_core::components::inline_text
