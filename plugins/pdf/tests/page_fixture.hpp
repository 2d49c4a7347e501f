#pragma once
// Page documents written inline for the parser's tests.
#include <string>
#include <string_view>

namespace pdf_test {

inline std::string page(std::string_view body, std::string_view root_attributes = R"~(viewBox="0 0 100 100")~") {
  return std::string(R"~(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )~") +
         std::string(root_attributes) + ">" + std::string(body) + "</svg>";
}

// A 1 × 1 PNG of opaque red as a data URI.
inline constexpr std::string_view kRedPng =
    "data:image/png;base64,"
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==";

}  // namespace pdf_test
