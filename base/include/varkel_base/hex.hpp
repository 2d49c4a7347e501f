#pragma once
// Hexadecimal digits written one by one: records write colours by the thousand in one
// commit, where a formatting call per colour costs more than the rest of the record.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace varkel_base::hex {

// The byte as two upper-case digits at the end of the text.
inline void append_byte(std::string& out, std::uint8_t value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  out += kDigits[value >> 4];
  out += kDigits[value & 0xF];
}

// "#RRGGBB" of the three bytes; a colour's alpha, where it is written, follows by append_byte.
inline std::string rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  std::string out = "#";
  for (const std::uint8_t value : {red, green, blue}) append_byte(out, value);
  return out;
}

}  // namespace varkel_base::hex
