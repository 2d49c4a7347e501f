#pragma once
// The formatting commands of the selection toolbar and the host-side rich-text editor on
// one text box. While the box is edited with a collapsed caret a style command changes the
// style of the text typed next; with a selection it changes the selected text; on a box
// that is not edited it changes the whole text or the box.
#include <string_view>

#include <varkel_base/json.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_text::format {

using components::TextBoxContent;
using varkel_base::json::Json;

// True when the command was carried out; false (nothing done) for an unknown command or an
// argument of the wrong shape. `argument` may be null.
bool apply_format_command(TextBoxContent& box, std::string_view command, const Json* argument);

}  // namespace varkel_plugin_text::format
