#pragma once
// A page document's elements, read into one flat list in document order: an element's
// descendants follow it up to `end`, so every pass over the tree is a loop, however deep the
// nesting.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varkel_plugin_pdf::document {

struct Attribute {
  std::string name;  // local name, without namespace
  std::string value;
};

struct Element {
  std::string name;  // local name, without namespace
  std::vector<Attribute> attributes;  // in document order; only those the parser reads
  std::uint32_t end = 0;              // index one past the element's last descendant

  // The first attribute of that local name.
  [[nodiscard]] std::optional<std::string_view> attr(std::string_view attribute) const {
    for (const Attribute& a : attributes) {
      if (a.name == attribute) return a.value;
    }
    return std::nullopt;
  }
};

using ElementList = std::vector<Element>;

}  // namespace varkel_plugin_pdf::document
