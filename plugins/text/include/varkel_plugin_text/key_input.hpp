#pragma once
// Typing into a text box being edited in place: caret moves, typed characters, removals,
// line breaks (a break inside a list item makes a new item) and text handed over by the
// host. These change only the component: the layout step later resolves vertical moves
// without a layout and draws the caret; the caller marks the component changed.
#include <optional>
#include <string_view>

#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_text::key_input {

using components::TextBoxContent;
using varkel_core::components::bounds_provider::KeyInput;

// Answers whether the key was consumed; false also while the box is not edited in place
// or the host-side editor owns it. `now_ms` restarts the caret blink.
bool handle_key_input(TextBoxContent& box, const KeyInput& key, double now_ms);

// Replaces the selection by any text, line feeds and control characters included; CR LF and
// a lone CR are inserted as line feeds. False while not edited in place, and for an empty
// text at a collapsed caret.
bool insert_text(TextBoxContent& box, std::string_view text, double now_ms);

// Starts editing with the caret at the end, or with the whole text replaced by the seed.
void begin_edit_seeded(TextBoxContent& box, std::optional<std::string_view> seed);

// Replaces bytes [start, end) of the projection `plain` by `text`, keeping the styles
// around the edit; the caret is the caller's.
void replace_range(TextBoxContent& box, std::string_view plain, std::size_t start, std::size_t end,
                   std::string_view text);

}  // namespace varkel_plugin_text::key_input
