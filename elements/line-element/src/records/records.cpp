/*
 * Translates line and polyline geometry between JSON records and the plugin's structs. The readers
 * look up fields one at a time and fall back to defaults, so a sparse record still yields a
 * drawable shape; a stroke colour that fails to parse is what makes a read return an error. The
 * writers go the other way and leave out styles and flags that hold the readers' default. The
 * caller passes the colour writer, which decides how float channels become hex bytes. Dash length
 * is derived while reading, from pattern and thickness, and is not written back.
 */
#include <varkel_core/tagged_json.hpp>
#include <varkel_plugin_line_element/records.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include <varkel_base/hex.hpp>
#include <varkel_utils/color.hpp>

namespace varkel_plugin_line_element::records {
namespace {

using components::HandleList;
using components::VertexHandles;
using varkel_base::json::from_f32;

using varkel_core::tagged_json::member;
using varkel_core::tagged_json::number_or;


// Only a JSON true counts. A missing key, a number such as 1 or the string "true" reads as false.
bool flag(const Json& record, std::string_view key) {
  const Json* value = member(record, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

// Folds "missing" and "not a string" into one null result, so callers need a single test. The
// pointer refers to the string inside the JSON value and must not outlive it or a change to it.
const std::string* string_of(const Json* value) {
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

std::expected<Color, RecordError> read_color(const Json* value) {
  auto parsed = varkel_utils::parse_color(value);
  if (!parsed) return std::unexpected(RecordError{std::move(parsed.error())});
  return *parsed;
}

// Converts a JSON number of whatever stored kind to 32 bits, pinning out-of-range values to the
// nearest limit instead of wrapping: 3000000000 becomes 2147483647, and -2.7 becomes -2.
std::int32_t saturate_i32(const Json& value) {
  // Unsigned has to be tested first, because is_number_integer is also true for unsigned values. A
  // value above the signed 64-bit range would otherwise turn negative and pin to the wrong end.
  if (value.is_number_unsigned()) {
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>(value.get<std::uint64_t>(), std::numeric_limits<std::int32_t>::max()));
  }
  if (value.is_number_integer()) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value.get<std::int64_t>(), std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  }
  const double d = value.get<double>();
  // NaN passes through clamp unchanged, and casting it to an integer is undefined, so it is caught
  // here. Infinities need no such case: clamp brings them to a limit.
  if (std::isnan(d)) return 0;
  // Both 32-bit limits are exact in a double, so the clamped value always fits the cast.
  return static_cast<std::int32_t>(
      std::clamp(std::trunc(d), double{std::numeric_limits<std::int32_t>::min()},
                 double{std::numeric_limits<std::int32_t>::max()}));
}

// Drops the fraction: a channel of 0.5 gives 127.5 and so 127, where rounded_byte gives 128.
std::uint8_t truncated_byte(float channel) {
  const float v = channel * 255.0f;
  // Written as a negated comparison so that NaN also lands here, along with zero and negative
  // channels, before the cast.
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? std::uint8_t{255} : static_cast<std::uint8_t>(v);
}

std::uint8_t rounded_byte(float channel) {
  // clamp would return NaN for NaN, so it is replaced by 0 before clamping.
  const float c = std::isnan(channel) ? 0.0f : std::clamp(channel, 0.0f, 1.0f);
  return static_cast<std::uint8_t>(std::clamp(std::round(c * 255.0f), 0.0f, 255.0f));
}

// The byte argument is the function that turns one float channel into 0 to 255, so truncating and
// rounding output share the same layout.
template <class Byte>
std::string hex(const Color& color, Byte byte) {
  std::string out = varkel_base::hex::rgb(byte(color[0]), byte(color[1]), byte(color[2]));
  // Alpha is appended only when the colour is not fully opaque; the negated test also sends a NaN
  // alpha this way. The float is tested, not the byte, so an alpha of 0.999 with rounding still
  // appends 255.
  if (!(color[3] >= 1.0f)) varkel_base::hex::append_byte(out, byte(color[3]));
  return out;
}

Json point_json(Vec2 p) { return varkel_base::json::f32_pair(p.x, p.y); }

// Both coordinates must be numbers, otherwise the whole handle counts as absent; there is no
// default for half a handle. Elements after the second are ignored.
std::optional<Vec2> handle_of(const Json* value) {
  if (value == nullptr || !value->is_array() || value->size() < 2) return std::nullopt;
  if (!(*value)[0].is_number() || !(*value)[1].is_number()) return std::nullopt;
  return Vec2{static_cast<float>((*value)[0].get<double>()), static_cast<float>((*value)[1].get<double>())};
}

// Accepts [x, y] arrays and {x, y} objects, even mixed in one list. Other items, including arrays
// with fewer than two elements, are skipped, so the result can be shorter than the input.
std::vector<Vec2> read_points(const Json& items) {
  std::vector<Vec2> points;
  for (const Json& item : items) {
    if (item.is_array() && item.size() >= 2) {
      points.push_back({number_or(&item[0], 0.0f), number_or(&item[1], 0.0f)});
    } else if (item.is_object()) {
      points.push_back({number_or(item, "x", 0.0f), number_or(item, "y", 0.0f)});
    }
  }
  return points;
}

// Builds one entry per vertex, where count is the number of points. With 3 points and 1 entry in
// the record the result has 3 entries, the last two without handles; entries beyond count are
// ignored. A missing or empty array means the polyline has no handle list at all.
std::optional<HandleList> read_handles(const Json* value, std::size_t count) {
  if (value == nullptr || !value->is_array() || value->empty()) return std::nullopt;
  HandleList handles(count);
  for (std::size_t i = 0; i < std::min(count, value->size()); ++i) {
    const Json& item = (*value)[i];
    // The slot keeps its default entry instead of being removed, so later handles stay matched to
    // their vertices by index.
    if (!item.is_object()) continue;
    handles[i].in_handle = handle_of(member(item, "in"));
    handles[i].out_handle = handle_of(member(item, "out"));
  }
  return handles;
}

// Writes a style only when it differs from the value the matching parse function returns for a
// missing key, so leaving it out loses nothing on reading.
void write_styles(Json& out, LineElementPattern pattern, ArrowMode arrow, ArrowStyle style) {
  // These tables are indexed by the enum's numeric value. Their order must follow the enumerators,
  // and a new enumerator needs an entry here as well as a branch in its parse function, or the
  // lookup runs past the end.
  constexpr std::string_view kPatterns[] = {"solid", "dashed", "dotted", "wavy"};
  constexpr std::string_view kArrows[] = {"none", "end", "start", "both"};
  constexpr std::string_view kStyles[] = {"triangle", "angle", "stealth", "diamond", "circle", "triangleThin"};
  if (pattern != LineElementPattern::Solid) out["pattern"] = kPatterns[static_cast<std::size_t>(pattern)];
  if (arrow != ArrowMode::None) out["arrow"] = kArrows[static_cast<std::size_t>(arrow)];
  if (style != ArrowStyle::Triangle) out["arrowStyle"] = kStyles[static_cast<std::size_t>(style)];
}

}  // namespace

// Matching is exact and case-sensitive. Unknown text reads as Solid, just like a missing value, so
// an unfamiliar pattern does not reject the record.
LineElementPattern parse_line_pattern(const Json* value) {
  const std::string* s = string_of(value);
  if (s == nullptr) return LineElementPattern::Solid;
  if (*s == "dashed") return LineElementPattern::Dashed;
  if (*s == "dotted") return LineElementPattern::Dotted;
  if (*s == "wavy") return LineElementPattern::Wavy;
  return LineElementPattern::Solid;
}

ArrowMode parse_arrow_mode(const Json* value) {
  const std::string* s = string_of(value);
  if (s == nullptr) return ArrowMode::None;
  if (*s == "end") return ArrowMode::End;
  if (*s == "start") return ArrowMode::Start;
  if (*s == "both") return ArrowMode::Both;
  return ArrowMode::None;
}

ArrowStyle parse_arrow_style(const Json* value) {
  const std::string* s = string_of(value);
  if (s == nullptr) return ArrowStyle::Triangle;
  if (*s == "angle") return ArrowStyle::Angle;
  if (*s == "stealth") return ArrowStyle::Stealth;
  if (*s == "diamond") return ArrowStyle::Diamond;
  if (*s == "circle") return ArrowStyle::Circle;
  if (*s == "triangleThin") return ArrowStyle::TriangleThin;
  return ArrowStyle::Triangle;
}

// The value may be fractional or huge; saturate_i32 brings it into range. An empty result means no
// usable number was found, which differs from an index of 0.
std::optional<std::int32_t> parse_z_index(const Json& record) {
  const Json* value = member(record, "zIndex");
  // The short key is consulted only when the lookup of zIndex finds nothing. A zIndex of the wrong
  // type gives no index and does not fall back to z.
  if (value == nullptr) value = member(record, "z");
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return saturate_i32(*value);
}

// One coordinate is enough to make a point, with the default filling in the other. For a start of
// (10, 20), a record with only ctrl1X = 30 gives a control point of (30, 20).
std::optional<Vec2> parse_optional_point(const Json& record, std::string_view key_x, std::string_view key_y,
                                         float default_x, float default_y) {
  const Json* x = member(record, key_x);
  const Json* y = member(record, key_y);
  if (x == nullptr && y == nullptr) return std::nullopt;
  return Vec2{number_or(x, default_x), number_or(y, default_y)};
}

// Differs from rgba_to_hex only in how channels between two byte values fall, so swapping one for
// the other can shift a channel by one.
std::string component_color_hex(const Color& color) { return hex(color, truncated_byte); }
std::string rgba_to_hex(const Color& color) { return hex(color, rounded_byte); }

std::string message(const RecordError& error) { return varkel_utils::message(error.color); }

// A record without any of these keys gives a horizontal line from (0, 0) to (100, 0), 2 thick,
// solid and without arrows, in the struct's own default colour.
std::expected<LineGeometry, RecordError> read_line_geometry(const Json& record) {
  LineGeometry line;
  line.start = {number_or(record, "startX", 0.0f), number_or(record, "startY", 0.0f)};
  line.end = {number_or(record, "endX", 100.0f), number_or(record, "endY", 0.0f)};
  // The end points must be read before this, since each control point borrows missing coordinates
  // from the end it belongs to.
  line.ctrl1 = parse_optional_point(record, "ctrl1X", "ctrl1Y", line.start.x, line.start.y);
  line.ctrl2 = parse_optional_point(record, "ctrl2X", "ctrl2Y", line.end.x, line.end.y);
  if (const Json* color = member(record, "color")) {
    auto parsed = read_color(color);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    line.color = *parsed;
  }
  line.thickness = number_or(record, "thickness", 2.0f);
  line.pattern = parse_line_pattern(member(record, "pattern"));
  line.arrow_mode = parse_arrow_mode(member(record, "arrow"));
  line.arrow_style = parse_arrow_style(member(record, "arrowStyle"));
  // Depends on pattern and thickness, so it has to follow both.
  line.dash_length = components::dash_length_for(line.pattern, line.thickness);
  return line;
}

// Handles two record forms: a named elbow style, which is turned into three explicit points, and a
// list of points or a plain start and end. Later code sees only points plus flags and need not
// know which form was used.
std::expected<PolylineGeometry, RecordError> read_polyline(const Json& record) {
  PolylineGeometry polyline;
  if (const Json* color = member(record, "color")) {
    auto parsed = read_color(color);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    polyline.color = *parsed;
  }
  polyline.thickness = number_or(record, "thickness", 2.0f);
  polyline.pattern = parse_line_pattern(member(record, "pattern"));
  const std::string* joint = string_of(member(record, "joint"));
  polyline.joint_rounded = joint != nullptr && *joint == "rounded";
  polyline.arrow_mode = parse_arrow_mode(member(record, "arrow"));
  polyline.arrow_style = parse_arrow_style(member(record, "arrowStyle"));

  const std::string* style = string_of(member(record, "style"));
  if (style != nullptr && (*style == "elbow" || *style == "elbowH" || *style == "elbowV")) {
    // The legacy elbow ends one diagonal step away by default, so endY defaults to 100.
    const Vec2 a{number_or(record, "startX", 0.0f), number_or(record, "startY", 0.0f)};
    const Vec2 b{number_or(record, "endX", 100.0f), number_or(record, "endY", 100.0f)};
    // The corner decides which leg comes first. From (0, 0) to (100, 100), elbowV turns at (0,
    // 100) and goes along y first, while elbow and elbowH turn at (100, 0) and go along x first.
    const Vec2 corner = *style == "elbowV" ? Vec2{a.x, b.y} : Vec2{b.x, a.y};
    polyline.points = {a, corner, b};
    // An elbow is orthogonal by construction, so the record's own flag is not consulted in this
    // branch.
    polyline.orthogonal = true;
  } else {
    const Json* points = member(record, "points");
    // An array is taken as it is, even an empty one, which leaves the polyline without points. The
    // start and end keys are used only when there is no array.
    if (points != nullptr && points->is_array()) {
      polyline.points = read_points(*points);
    } else {
      polyline.points = {{number_or(record, "startX", 0.0f), number_or(record, "startY", 0.0f)},
                         {number_or(record, "endX", 100.0f), number_or(record, "endY", 0.0f)}};
    }
    polyline.orthogonal = flag(record, "orthogonal");
  }
  // Must come after the points are final, because their number sets the length of the handle list.
  polyline.handles = read_handles(member(record, "handles"), polyline.points.size());
  polyline.auto_smooth = flag(record, "autoSmooth");
  polyline.closed = flag(record, "closed");
  // A fill is optional decoration: null means none, and one that fails to parse is dropped,
  // whereas a bad stroke colour above fails the whole record.
  if (const Json* fill = member(record, "fill"); fill != nullptr && !fill->is_null()) {
    if (auto parsed = read_color(fill)) polyline.fill = *parsed;
  }
  polyline.round_caps = flag(record, "roundCaps");
  polyline.user_routed = flag(record, "userRouted");
  polyline.dash_length = components::dash_length_for(polyline.pattern, polyline.thickness);
  return polyline;
}

// Control points are written as complete pairs, so reading them back never needs the end point
// defaults. The z index is a separate argument because the geometry struct does not supply it.
Json write_line_geometry(const LineGeometry& line, std::optional<std::int32_t> z, std::string_view type,
                         ColorWriter color_writer) {
  Json out = Json::object();
  out["type"] = type;
  out["startX"] = from_f32(line.start.x);
  out["startY"] = from_f32(line.start.y);
  out["endX"] = from_f32(line.end.x);
  out["endY"] = from_f32(line.end.y);
  if (line.ctrl1) {
    out["ctrl1X"] = from_f32(line.ctrl1->x);
    out["ctrl1Y"] = from_f32(line.ctrl1->y);
  }
  if (line.ctrl2) {
    out["ctrl2X"] = from_f32(line.ctrl2->x);
    out["ctrl2Y"] = from_f32(line.ctrl2->y);
  }
  out["color"] = color_writer(line.color);
  out["thickness"] = from_f32(line.thickness);
  write_styles(out, line.pattern, line.arrow_mode, line.arrow_style);
  if (z) out["zIndex"] = *z;
  return out;
}

// The shape is always written as explicit points. A polyline read from an elbow style therefore
// comes out as three points with the orthogonal flag, and no style key.
Json write_polyline(const PolylineGeometry& polyline, std::optional<std::int32_t> z, std::string_view type,
                    ColorWriter color_writer) {
  Json out = Json::object();
  out["type"] = type;
  Json points = Json::array();
  for (const Vec2 p : polyline.points) points.push_back(point_json(p));
  out["points"] = std::move(points);
  if (polyline.handles) {
    Json handles = Json::array();
    for (const auto& h : *polyline.handles) {
      // A vertex without handles still gets an empty object, because read_handles matches entries
      // to points by position.
      Json entry = Json::object();
      if (h.in_handle) entry["in"] = point_json(*h.in_handle);
      if (h.out_handle) entry["out"] = point_json(*h.out_handle);
      handles.push_back(std::move(entry));
    }
    out["handles"] = std::move(handles);
  }
  out["color"] = color_writer(polyline.color);
  out["thickness"] = from_f32(polyline.thickness);
  write_styles(out, polyline.pattern, polyline.arrow_mode, polyline.arrow_style);
  // From here on, flags appear only when set; read_polyline takes their absence as false.
  if (polyline.joint_rounded) out["joint"] = "rounded";
  if (polyline.auto_smooth) out["autoSmooth"] = true;
  if (polyline.closed) out["closed"] = true;
  if (polyline.round_caps) out["roundCaps"] = true;
  if (polyline.user_routed) out["userRouted"] = true;
  if (polyline.orthogonal) out["orthogonal"] = true;
  if (polyline.fill) out["fill"] = color_writer(*polyline.fill);
  if (z) out["zIndex"] = *z;
  return out;
}

}  // namespace varkel_plugin_line_element::records
