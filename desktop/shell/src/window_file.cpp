/*
 * Turns the saved window size into a Size and back into text. Reading goes from path to bytes to
 * JSON to the two sides, and a step that fails ends in kDefaultWindowSize instead of an error. The
 * sides are taken together or not at all, so one bad number discards the good one too.
 */
#include <varkel_shell/window_file.hpp>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include <varkel_base/file.hpp>
#include <varkel_base/json.hpp>

namespace varkel_shell {

namespace {

// The file is a few bytes; anything much larger is not ours.
constexpr std::uintmax_t kMaxWindowFileBytes = 4096;

std::optional<float> side(const varkel_base::json::Json& object, const char* key, std::optional<float> available) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number()) return std::nullopt;
  const double value = found->get<double>();
  if (!(value > kMinRestoredSide)) return std::nullopt;
  auto narrowed = static_cast<float>(value);
  // The cap comes before the finite check: a side of 1e300 becomes the available side when there
  // is one, and is refused as infinite when there is none.
  if (available) narrowed = std::min(narrowed, *available);
  if (!std::isfinite(narrowed)) return std::nullopt;
  return narrowed;
}

std::string number_text(float value) {
  auto text = fmt::format("{}", value);
  // 800 would print as a bare integer, so it becomes 800.0; 812.5 and exponent forms already read
  // as floats.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

Size restored_window_size(std::string_view text, std::optional<Size> available) {
  const auto json = varkel_base::json::Json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return kDefaultWindowSize;
  const auto width = side(json, "width", available ? std::optional(available->width) : std::nullopt);
  const auto height = side(json, "height", available ? std::optional(available->height) : std::nullopt);
  if (!width || !height) return kDefaultWindowSize;
  return Size{*width, *height};
}

Size read_window_size(const std::optional<std::filesystem::path>& path, std::optional<Size> available) {
  if (!path) return kDefaultWindowSize;
  const auto bytes = varkel_base::file::read_all(*path, kMaxWindowFileBytes);
  if (!bytes) return kDefaultWindowSize;
  return restored_window_size(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                              available);
}

// Doubled braces print as single ones: 800 wide by 600 high gives {"height":600.0,"width":800.0}.
std::string window_file_text(Size size) {
  return fmt::format(R"({{"height":{},"width":{}}})", number_text(size.height), number_text(size.width));
}

}  // namespace varkel_shell
