/*
 * Keeps a text box's record of the style at its selection up to date and returns true just when
 * that style has changed, so that the caller can announce it. Outside editing the record is
 * emptied and nothing is reported.
 */
#include <varkel_plugin_text/selection_style.hpp>

#include <algorithm>

namespace varkel_plugin_text::system {

bool update_selection_style_state(components::TextBoxContent& box) {
  if (!box.isEditing) {
    box.selectionStyleChanged = false;
    box.selectionStyle.reset();
    return false;
  }
  const auto& selection = box.selection;
  const bool collapsed = selection.anchor.index == selection.focus.index;
  // A collapsed caret takes the pending style if there is one. Otherwise the lower index decides,
  // so selecting backwards gives the same style as selecting forwards.
  text_box::SpanStyle style = collapsed && box.pendingStyle
                        ? *box.pendingStyle
                        : box.content.get_style_at_position(std::min(selection.anchor.index, selection.focus.index));
  if (box.selectionStyle && *box.selectionStyle == style) {
    box.selectionStyleChanged = false;
    return false;
  }
  box.selectionStyle = std::move(style);
  box.selectionStyleChanged = true;
  return true;
}

}  // namespace varkel_plugin_text::system
