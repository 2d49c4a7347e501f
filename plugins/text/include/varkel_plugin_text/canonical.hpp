#pragma once
// A text box as the shared document's text authority sees it on boards whose document
// keeps structural text: the content as structural blocks, the selection as structural
// positions, the attributes typed text takes; and the caret placed back from such positions.
#include <optional>

#include <varkel_core/text/edit_context.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_text::canonical {

using components::TextBoxContent;
using varkel_core::text::CanonicalTextEditContext;
using varkel_core::text::TextPoint;

// None while the host-side editor owns the box or when the blocks do not convert.
[[nodiscard]] std::optional<CanonicalTextEditContext> canonical_text_edit_context(const TextBoxContent& box);

// Only while edited in place; answers whether the caret was placed.
bool set_canonical_text_selection(TextBoxContent& box, TextPoint anchor, TextPoint focus, double now_ms);

}  // namespace varkel_plugin_text::canonical
