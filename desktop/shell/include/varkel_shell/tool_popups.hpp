#pragma once
// What the tool settings popups offer: the palettes and the choice tables in display order,
// the slider's knob position and the path segment an icon name becomes in an asset address.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace varkel_shell::tool_popups {

// Pen and free drawing, six to a row.
inline constexpr std::array<std::string_view, 12> kInkPalette{"#1f1f1f", "#e03131", "#f08c00", "#f5d90a",
                                                              "#2f9e44", "#1971c2", "#7048e8", "#e64980",
                                                              "#495057", "#ffffff", "#a86b32", "#0c8599"};
inline constexpr std::array<std::string_view, 6> kHighlighterPalette{"#ffe14d", "#ff9e4d", "#ff6b6b",
                                                                     "#69db7c", "#4dabf7", "#da77f2"};
// Seven to a row.
inline constexpr std::array<std::string_view, 14> kStickerPalette{
    "#fff7ae", "#ffd43b", "#ffa94d", "#ff8787", "#f783ac", "#da77f2", "#9775fa",
    "#748ffc", "#4dabf7", "#3bc9db", "#69db7c", "#b2f2bb", "#ced4da", "#ffffff"};

enum class SelectMode : std::uint8_t { Box, Lasso };
inline constexpr std::array<std::string_view, 2> kSelectModes{"box", "lasso"};
// Five to a row.
enum class ShapeKind : std::uint8_t {
  Rect, RoundedRect, Circle, Triangle, Diamond, Pentagon, Hexagon, Star,
  ArrowRight, ArrowLeft, ArrowBoth, SpeechBubble, Cloud, Db, Cross
};
inline constexpr std::array<std::string_view, 15> kShapeKinds{
    "rect",      "roundedRect", "circle",    "triangle",     "diamond", "pentagon", "hexagon", "star",
    "arrowRight", "arrowLeft",  "arrowBoth", "speechBubble", "cloud",   "db",       "cross"};
static_assert(kShapeKinds.size() == static_cast<std::size_t>(ShapeKind::Cross) + 1);
// How the line tool routes a line.
enum class LineType : std::uint8_t { Straight, Elbow, Curve };
inline constexpr std::array<std::string_view, 3> kLineTypes{"straight", "elbow", "curve"};

struct LineKind {
  std::string_view glyph;
  std::string_view kind;
  bool arrow = false;
};
inline constexpr std::array<LineKind, 4> kLineKinds{{{"—", "straight", false},
                                                     {"→", "straight", true},
                                                     {"⌐", "elbow", false},
                                                     {"～", "curve", false}}};

// Three to a row; the preview is the rectangle drawn for the preset.
struct FramePreset {
  std::string_view id;
  std::string_view label;
  std::int32_t preview_width = 0;
  std::int32_t preview_height = 0;
};
inline constexpr std::array<FramePreset, 6> kFramePresets{{{"custom", "Custom", 22, 22},
                                                           {"a4", "A4", 18, 26},
                                                           {"letter", "Letter", 20, 26},
                                                           {"16:9", "16 : 9", 30, 17},
                                                           {"4:3", "4 : 3", 28, 21},
                                                           {"1:1", "1 : 1", 24, 24}}};

struct Animation {
  std::string_view emoji;
  std::string_view name;
  std::string_view file;
};
inline constexpr std::array<Animation, 5> kAnimations{{{"🧪", "Chemistry", "Chemistry.json"},
                                                       {"📊", "Management", "Management.json"},
                                                       {"✈️", "Paper Plane", "Paper_plane.json"},
                                                       {"🐱", "Laughing Cat", "laughing cat.json"},
                                                       {"📡", "No Internet", "No Internet.json"}}};

// A media kind to upload, or (empty kind) the embed editor.
struct MediaEntry {
  std::string_view label;
  std::string_view kind;
};
inline constexpr std::array<MediaEntry, 6> kMediaEntries{{{"Image", "image"},
                                                          {"Audio", "audio"},
                                                          {"Video", "video"},
                                                          {"File", "file"},
                                                          {"PDF", "pdf"},
                                                          {"Встроить ссылку", ""}}};

inline constexpr std::array<std::string_view, 7> kReactions{"Thumbs up", "Thumbs down",  "Heart", "Broken heart",
                                                            "Fire",      "Party popper", "Rocket"};

// The ranges the sliders offer; a stored value is clamped into them before it is kept.
struct SliderRange {
  std::int32_t min = 0;
  std::int32_t max = 0;
};
inline constexpr SliderRange kPenThickness{1, 20};
inline constexpr SliderRange kHighlighterThickness{5, 50};
inline constexpr SliderRange kHighlighterOpacity{10, 80};
inline constexpr SliderRange kFreedrawSize{1, 40};
inline constexpr SliderRange kPercent{0, 100};
inline constexpr SliderRange kTableSide{1, 8};

// Where a slider's knob stands for the value: the value clamped into [min, max].
[[nodiscard]] std::int32_t slider_position(std::int32_t value, std::int32_t min, std::int32_t max);
[[nodiscard]] inline std::int32_t slider_position(std::int32_t value, SliderRange range) {
  return slider_position(value, range.min, range.max);
}

// The text as one URL path segment: A-Z a-z 0-9 - . _ ~ kept, every other byte %XX in upper
// case. A segment of dots alone has every dot escaped, so that ".." never climbs a folder.
[[nodiscard]] std::string encode_segment(std::string_view text);

}  // namespace varkel_shell::tool_popups
