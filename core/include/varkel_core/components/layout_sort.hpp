#pragma once
// What an element offers auto-layout containers: the sort keys it can be ordered by, and the
// marker that keeps an auxiliary entity out of every container's items. Element kinds attach
// and refresh them on their own entities; containers only read them. Neither has a record.
#include <string>
#include <variant>
#include <vector>

namespace varkel_core::components::layout_sort {

// A number, a text or a yes/no.
using LayoutSortValue = std::variant<double, std::string, bool>;

struct LayoutSortField {
  std::string key;    // "sticker.author"
  std::string label;  // shown to the user: "Author"
  LayoutSortValue value;
  friend bool operator==(const LayoutSortField&, const LayoutSortField&) = default;
};

struct LayoutSortMetadata {
  std::vector<LayoutSortField> fields;
  friend bool operator==(const LayoutSortMetadata&, const LayoutSortMetadata&) = default;
};

// Never an item of a container, even with a LayoutItem: badges, buttons and other parts of
// an element.
struct NonLayoutItem {};

}  // namespace varkel_core::components::layout_sort
