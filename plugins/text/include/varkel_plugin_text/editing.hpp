#pragma once
// The caret and the selection of a text box, as byte offsets into the plain-text
// projection of its content.
#include <cstddef>

namespace varkel_plugin_text::editing {

struct Cursor {
  std::size_t index = 0;  // on a UTF-8 character boundary
  // Where the caret shows when the index ends one wrapped line and starts the next: true
  // at the start of the next.
  bool prefer_next_line = true;
  friend bool operator==(const Cursor&, const Cursor&) = default;
};

// The focus is the caret; collapsed when both indexes are equal.
struct Selection {
  Cursor anchor;
  Cursor focus;
  friend bool operator==(const Selection&, const Selection&) = default;
};

}  // namespace varkel_plugin_text::editing
