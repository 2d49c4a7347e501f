#pragma once
// The style a box reports for its selection, kept up to date so that the toolbar reads
// the text options again only when it changed.
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_text::system {

// True when the style at the selection differs from the one last reported.
bool update_selection_style_state(components::TextBoxContent& box);

}  // namespace varkel_plugin_text::system
