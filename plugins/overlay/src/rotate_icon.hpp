#pragma once
// The rotate handle's 24 x 24 RGBA PNG, embedded at build time from assets/rotate_icon.png.
#include <cstddef>
#include <cstdint>

namespace varkel_plugin_overlay::rotate_icon {

extern const std::uint8_t kPng[];
extern const std::size_t kPng_size;

}  // namespace varkel_plugin_overlay::rotate_icon
