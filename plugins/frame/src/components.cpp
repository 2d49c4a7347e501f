/*
 * Maps frame sizes to names and dimensions through one table indexed by the enum's value, so the
 * order of its rows must match the enum. The name search walks the same table and turns the row
 * found back into an enum value.
 */
#include <varkel_plugin_frame/components.hpp>

#include <algorithm>
#include <utility>

namespace varkel_plugin_frame::components {
namespace {

struct Preset {
  std::string_view name;
  FrameDimensions size;
};

constexpr std::array<Preset, kFrameSizeCount> kPresets{{
    {"custom", {800, 600}},
    {"a4", {595, 842}},
    {"letter", {612, 792}},
    {"16:9", {960, 540}},
    {"4:3", {800, 600}},
    {"1:1", {600, 600}},
    {"a3", {842, 1191}},
    {"a2", {1191, 1684}},
}};

const Preset& preset(FrameSize size) {
  const auto index = static_cast<std::size_t>(size);
  // A value beyond the table falls back to row 0, "custom", instead of reading past the end.
  return kPresets[index < kPresets.size() ? index : 0];
}

}  // namespace

FrameDimensions dimensions(FrameSize size) { return preset(size).size; }

std::string_view frame_size_name(FrameSize size) { return preset(size).name; }

std::optional<FrameSize> frame_size_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kPresets.size(); ++i) {
    if (kPresets[i].name == name) return static_cast<FrameSize>(i);
  }
  return std::nullopt;
}

bool default_landscape(FrameSize size) { return size == FrameSize::Widescreen || size == FrameSize::Standard; }

FrameDimensions oriented(FrameSize size, bool landscape) {
  FrameDimensions d = dimensions(size);
  // Swaps when the stored shape contradicts the wanted one: a4 in landscape turns 595 x 842 into
  // 842 x 595.
  if (landscape ? d.height > d.width : d.width > d.height) std::swap(d.width, d.height);
  return d;
}

std::vector<Vec2> rect_stroke_points(float width, float height) {
  const float hw = width / 2.0f, hh = height / 2.0f;
  return {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}, {-hw, -hh}};
}

}  // namespace varkel_plugin_frame::components
