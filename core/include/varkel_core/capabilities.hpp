#pragma once
// What the selection's toolbars may offer for an element beyond its type: each element kind
// names the capabilities its elements have, the board joins them, and the host hands their
// names ("text", "layout-item", ...) to the window.
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace varkel_core::capabilities {

// In the order of their names.
enum class Capability : std::uint8_t { Button, Frame, Layout, LayoutItem, Link, Pdf, Shape, Sticker, Table, Text };

[[nodiscard]] std::string_view name(Capability capability);

class Capabilities {
 public:
  Capabilities() = default;
  Capabilities(std::initializer_list<Capability> list) {
    for (const Capability capability : list) insert(capability);
  }

  void insert(Capability capability) { bits_ |= bit(capability); }
  Capabilities& operator|=(const Capabilities& other) {
    bits_ |= other.bits_;
    return *this;
  }
  [[nodiscard]] bool contains(Capability capability) const { return (bits_ & bit(capability)) != 0; }
  [[nodiscard]] bool empty() const { return bits_ == 0; }
  // Their names, in order.
  [[nodiscard]] std::vector<std::string_view> names() const;

  friend bool operator==(const Capabilities&, const Capabilities&) = default;

 private:
  [[nodiscard]] static std::uint16_t bit(Capability capability) {
    return static_cast<std::uint16_t>(1u << static_cast<unsigned>(capability));
  }

  std::uint16_t bits_ = 0;
};

}  // namespace varkel_core::capabilities
