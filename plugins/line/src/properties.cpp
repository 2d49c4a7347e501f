/*
 * Turns the styling of lines into JSON for a panel, and applies a panel's JSON update to a
 * selection. An update is parsed once into optional settings; each unlocked line's geometry is
 * then copied, restyled, converted between the line and polyline kinds where the type asks for it,
 * and written back with new bounds. Later steps depend on that write: label text and orientation
 * are changed after the geometry is in place. Reading goes the other way, from whichever geometry
 * kind the entity holds, and adds label settings and, during editing, the label's text object.
 */
#include <varkel_plugin_line/properties.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_core/world_commit.hpp>
#include <varkel_core/world_transform.hpp>
#include <varkel_plugin_line/components.hpp>
#include <varkel_plugin_line/geometry_helpers.hpp>
#include <varkel_plugin_line/label_utils.hpp>
#include <varkel_plugin_line/ortho_paths.hpp>
#include <varkel_plugin_line/reroute.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/coords.hpp>
#include <varkel_plugin_line_element/curve.hpp>
#include <varkel_plugin_line_element/records.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/factory.hpp>
#include <varkel_plugin_text/ui_json.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>

namespace varkel_plugin_line::properties {
namespace {

using components::LineLabel;
using varkel_base::json::from_f32;
using varkel_core::tagged_json::member;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Locked;
using varkel_core::components::Transform;
using varkel_plugin_line_element::binding::LineBinding;
using varkel_plugin_line_element::components::ArrowMode;
using varkel_plugin_line_element::components::ArrowStyle;
using varkel_plugin_line_element::components::dash_length_for;
using varkel_plugin_line_element::components::LineGap;
using varkel_plugin_line_element::components::LineGeometry;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_text::components::TextBoxContent;
namespace curve = varkel_plugin_line_element::curve;
namespace records = varkel_plugin_line_element::records;

// The text record's own range of font sizes.
constexpr float kMinFontSize = 8.0f;
constexpr float kMaxFontSize = 500.0f;
constexpr float kLabelWidth = 250.0f;

// The words of the records: any other value leaves the setting as it is.
std::optional<LineElementPattern> pattern_word(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const auto pattern = records::parse_line_pattern(value);
  // The parsed pattern is turned back into its word and compared with the input, so a word that
  // parses to something spelled differently counts as no setting at all.
  return pattern_to_str(pattern) == value->get_ref<const std::string&>() ? std::optional(pattern) : std::nullopt;
}
std::optional<ArrowMode> arrow_word(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const auto mode = records::parse_arrow_mode(value);
  // A None result counts only when the text is literally "none"; otherwise an unknown word would
  // strip the arrows from the whole selection.
  return mode != ArrowMode::None || *value == "none" ? std::optional(mode) : std::nullopt;
}
std::optional<ArrowStyle> arrow_style_word(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const auto style = records::parse_arrow_style(value);
  // The same guard as for arrows: Triangle is accepted only for the literal word "triangle".
  return style != ArrowStyle::Triangle || *value == "triangle" ? std::optional(style) : std::nullopt;
}

std::string_view arrow_to_str(ArrowMode mode) {
  switch (mode) {
    case ArrowMode::End: return "end";
    case ArrowMode::Start: return "start";
    case ArrowMode::Both: return "both";
    case ArrowMode::None: break;
  }
  return "none";
}
std::string_view arrow_style_to_str(ArrowStyle style) {
  switch (style) {
    case ArrowStyle::Angle: return "angle";
    case ArrowStyle::Stealth: return "stealth";
    case ArrowStyle::Diamond: return "diamond";
    case ArrowStyle::Circle: return "circle";
    case ArrowStyle::TriangleThin: return "triangleThin";
    case ArrowStyle::Triangle: break;
  }
  return "triangle";
}

// The panel's options, read once for the whole selection.
struct Options {
  std::optional<std::string> line_type;
  std::optional<ArrowMode> arrow;
  std::optional<LineElementPattern> pattern;
  std::optional<ArrowStyle> arrow_style;
  std::optional<float> thickness;
  std::optional<Color> color;
  std::optional<bool> rounded;
  std::optional<float> label_font_size;
  std::optional<Color> label_color;
  std::optional<bool> label_horizontal;
};

// Each key is judged by itself: a missing or malformed value leaves its field empty and the others
// still apply.
Options read_options(const Json& options) {
  Options read;
  // The camelCase key wins whenever it is present, even when its value is not a string. The word
  // is not checked here; an unknown one matches no branch in the apply functions and so changes no
  // kind.
  const Json* type = member(options, "lineType");
  if (type == nullptr) type = member(options, "line_type");
  if (type != nullptr && type->is_string()) read.line_type = type->get<std::string>();
  read.arrow = arrow_word(member(options, "arrow"));
  read.pattern = pattern_word(member(options, "pattern"));
  read.arrow_style = arrow_style_word(member(options, "arrowStyle"));
  // As the line tool takes it: a width the renderer can draw.
  if (const Json* thickness = member(options, "thickness"); thickness != nullptr) {
    // Zero, negative and non-finite widths are dropped, whereas the font size further down is
    // clamped.
    if (const auto value = varkel_base::json::to_f32(*thickness); value && std::isfinite(*value) && *value > 0.0f) {
      read.thickness = value;
    }
  }
  const auto colour = [&](std::string_view key) -> std::optional<Color> {
    const Json* value = member(options, key);
    return value != nullptr && value->is_string() ? parse_hex_color(value->get_ref<const std::string&>()) : std::nullopt;
  };
  read.color = colour("color");
  read.label_color = colour("labelColor");
  // Any string other than "rounded" reads as false, that is, sharp; a value that is not a string
  // leaves the joint unset.
  if (const Json* joint = member(options, "joint"); joint != nullptr && joint->is_string()) read.rounded = *joint == "rounded";
  // Sizes the text layout can lay out: within the text record's own range.
  if (const Json* size = member(options, "labelFontSize"); size != nullptr && size->is_number()) {
    // Clamping is done in double, before narrowing, so 1e300 becomes 500 instead of overflowing
    // the cast, and 3 becomes 8. NaN has to be rejected first because clamping would let it
    // through.
    const double value = size->get<double>();
    if (std::isfinite(value)) {
      read.label_font_size = static_cast<float>(std::clamp(value, double{kMinFontSize}, double{kMaxFontSize}));
    }
  }
  if (const Json* horizontal = member(options, "labelHorizontal"); horizontal != nullptr && horizontal->is_boolean()) {
    read.label_horizontal = horizontal->get<bool>();
  }
  return read;
}

template <class G>
void apply_style(G& geometry, const Options& options) {
  if (options.color) geometry.color = *options.color;
  if (options.thickness) geometry.thickness = *options.thickness;
  if (options.pattern) geometry.pattern = *options.pattern;
  if (options.arrow) geometry.arrow_mode = *options.arrow;
  if (options.arrow_style) geometry.arrow_style = *options.arrow_style;
  // The dash length is derived from both pattern and thickness, so this must follow their
  // assignments. A change of colour or arrow alone keeps the stored length.
  if (options.thickness || options.pattern) geometry.dash_length = dash_length_for(geometry.pattern, geometry.thickness);
}

// Carries the shared style across a change of kind. The dash length is copied, not recomputed, so
// apply_style has to run on the source first, as both callers do. Joint rounding and handles are
// not carried.
template <class From, class To>
void copy_style(const From& from, To& to) {
  to.color = from.color;
  to.thickness = from.thickness;
  to.pattern = from.pattern;
  to.dash_length = from.dash_length;
  to.arrow_mode = from.arrow_mode;
  to.arrow_style = from.arrow_style;
}

// The geometry written back (or of the other kind) with its bounds.
template <class G>
void write_geometry(VoskWorld& world, EntityId e, G geometry) {
  // One kind must go when the other is written: the readers here test LineGeometry first, so a
  // leftover one would hide a new polyline.
  if (world.get<LineGeometry>(e) != nullptr && !std::is_same_v<G, LineGeometry>) (void)world.remove<LineGeometry>(e);
  if (world.get<PolylineGeometry>(e) != nullptr && !std::is_same_v<G, PolylineGeometry>) {
    (void)world.remove<PolylineGeometry>(e);
  }
  // Taken before the geometry is moved from on the next line.
  const BoundingBox bounds = curve::bounds(geometry);
  world.put(e, std::move(geometry));
  world.put(e, bounds);
}

// Styles first, then settles the kind, so an elbow made here inherits the new style. With no line
// type, or an unknown one, the restyled line is written back in its own kind.
void apply_to_straight(VoskWorld& world, EntityId e, LineGeometry line, const Options& options) {
  apply_style(line, options);
  if (options.line_type == "straight") {
    line.ctrl1.reset();
    line.ctrl2.reset();
  } else if (options.line_type == "curved") {
    // The control points are the other two corners of the box spanned by the ends: from (0,0) to
    // (100,50) they are (100,0) and (0,50), so the curve leaves and arrives horizontally. A line
    // that was already curved loses its former control points.
    line.ctrl1 = Vec2{line.end.x, line.start.y};
    line.ctrl2 = Vec2{line.start.x, line.end.y};
  } else if (options.line_type == "elbow") {
    PolylineGeometry elbow;
    // One corner, horizontal leg first: (0,0) to (100,50) bends at (100,0). Bindings are not
    // consulted on this path, unlike in elbow_path.
    elbow.points = {line.start, {line.end.x, line.start.y}, line.end};
    copy_style(line, elbow);
    elbow.orthogonal = true;
    write_geometry(world, e, std::move(elbow));
    return;
  }
  write_geometry(world, e, std::move(line));
}

// The elbow path of a polyline: its points made orthogonal between its ends, and, when bound,
// the chooser's route keeping that shape.
std::vector<Vec2> elbow_path(const VoskWorld& world, EntityId e, const std::vector<Vec2>& points) {
  // The ends are dereferenced without a test because apply_to_polyline calls this only with two or
  // more points.
  const auto ends = geometry_helpers::polyline_endpoints(points);
  const auto [first, last] = *ends;
  auto path = ortho_paths::simplify_orthogonal_path(ortho_paths::orthogonalize_with_inserts(points, std::nullopt, std::nullopt),
                                                    false, false);
  // If simplifying leaves no usable path, a single corner between the original ends stands in.
  if (path.size() < 2) return {first, {last.x, first.y}, last};
  // Pins the exact end points again, so reshaping cannot shift where the line starts or stops;
  // collinear points are removed after that.
  path.front() = first;
  path.back() = last;
  ortho_paths::remove_collinear_ortho(path);
  const auto* binding = world.get<LineBinding>(e);
  if (binding == nullptr) return path;
  // The chooser works in world coordinates: the path is converted on the way in and the route on
  // the way out. Without a placement both conversions are skipped.
  const auto placed = varkel_core::world_transform::resolve_world_transform(world, e);
  const auto world_path = placed ? geometry_helpers::transform_polyline_points(path, *placed) : path;
  const auto target = [&](const auto& end) -> std::optional<Transform> {
    return end ? varkel_core::world_transform::resolve_world_transform(world, end->target) : std::nullopt;
  };
  // The `true` is keep_shape, which makes the chooser's search refit these points without asking
  // the router; the final nullptr means no preview, so committed placements are used.
  const reroute::ChooserInput input{e,    binding->start,         binding->end,         world_path,
                                    true, target(binding->start), target(binding->end), nullptr};
  const auto route = reroute::choose_best_orthogonal_path_commit(world, input, reroute::default_router());
  // No acceptable route, for example with just one end bound, still gives an elbow: the orthogonal
  // path made above.
  if (!route) return path;
  if (!placed) return route->path;
  std::vector<Vec2> local;
  for (const Vec2 p : route->path) local.push_back(varkel_plugin_line_element::coords::world_to_local(*placed, p));
  return local;
}

// A polyline with fewer than two points cannot become a line; a "straight" or "curved" request
// then just restyles it and falls through to the last write.
void apply_to_polyline(VoskWorld& world, EntityId e, PolylineGeometry polyline, const Options& options) {
  apply_style(polyline, options);
  if (options.rounded) polyline.joint_rounded = *options.rounded;
  const bool has_ends = polyline.points.size() >= 2;
  if (options.line_type == "elbow") {
    if (has_ends) polyline.points = elbow_path(world, e, polyline.points);
    // Handles described the old points and would not fit the new path, so they and the smoothing
    // flag are cleared along with the points' replacement.
    polyline.handles.reset();
    polyline.auto_smooth = false;
    polyline.orthogonal = true;
    polyline.user_routed = false;
  } else if ((options.line_type == "straight" || options.line_type == "curved") && has_ends) {
    LineGeometry line;
    // Only the two ends survive the conversion: (0,0), (50,0), (50,80) becomes a line from (0,0)
    // to (50,80).
    line.start = polyline.points.front();
    line.end = polyline.points.back();
    if (options.line_type == "curved") {
      line.ctrl1 = Vec2{line.end.x, line.start.y};
      line.ctrl2 = Vec2{line.start.x, line.end.y};
    }
    copy_style(polyline, line);
    write_geometry(world, e, std::move(line));
    return;
  }
  write_geometry(world, e, std::move(polyline));
}

void apply_label_text_style(VoskWorld& world, EntityId text, const Options& options) {
  auto* box = world.get_mut<TextBoxContent>(text);
  if (box == nullptr) return;
  // Inside this function the local name hides the namespace alias `records`.
  const varkel_plugin_text::factory::TextBoxContentFactory records;
  // Captured before any field changes, since the action pushed at the end needs both the old and
  // the new value.
  const auto before = records.to_value(world, text);
  box = world.get_mut<TextBoxContent>(text);
  if (options.label_font_size) {
    box->fontSize = *options.label_font_size;
    box->baseFontSize = *options.label_font_size;
    // A new font size also restores the standard label width, with half a unit of tolerance: 249.7
    // is left alone, 180 becomes 250.
    if (std::abs(box->width - kLabelWidth) > 0.5f) box->width = kLabelWidth;
    box->needsLayout = true;
  }
  if (options.label_color) {
    box->color = *options.label_color;
    box->needsLayout = true;
  }
  world.dirty.mark_component_changed<TextBoxContent>(text);
  geometry_helpers::push_set_component_action(world, text, before, records.to_value(world, text));
}

void apply_label_orientation(VoskWorld& world, EntityId line, bool horizontal) {
  auto* label = world.get_mut<LineLabel>(line);
  // An unchanged orientation returns before anything is marked, so repeating an update causes no
  // redraw of the line.
  if (label == nullptr || label->horizontal == horizontal) return;
  label->horizontal = horizontal;
  // The label itself travels through its line's redraw.
  world.dirty.mark_component_changed<LineGeometry>(line);
  // Both kinds are marked without testing which one the line holds.
  world.dirty.mark_component_changed<PolylineGeometry>(line);
}

struct Anchor {
  Vec2 point;  // line coordinates
  float rotation = 0.0f;
};

// Tries the sources in order: the label's own Transform while this line has an active preview,
// then the point on the path, then the own Transform again as a fallback. Empty when none of them
// yields a place.
std::optional<Anchor> label_anchor(const VoskWorld& world, EntityId line, const LineLabel& label) {
  const auto* own = world.get<Transform>(label.text_entity);
  const auto* active = world.resource<components::ActiveLineLabelPreview>();
  if (active != nullptr && active->line == line) {
    return own != nullptr ? std::optional(Anchor{own->position, own->rotation}) : std::nullopt;
  }
  const auto* gap = world.get<LineGap>(line);
  // A gap's parameter takes precedence over the position stored in the label.
  const float t = gap != nullptr ? gap->t : label.position;
  if (const auto [point, angle] = label_utils::label_placement(world, line, t, label.horizontal); point) {
    return Anchor{*point, angle};
  }
  if (own == nullptr) return std::nullopt;
  // A horizontal label reports no rotation here, whatever its Transform holds.
  return Anchor{own->position, label.horizontal ? 0.0f : own->rotation};
}

Json text_object(const VoskWorld& world, EntityId line, const LineLabel& label, const TextBoxContent& box) {
  const auto* fonts = world.resource<varkel_plugin_text_element::font_loading::FontManagerResource>();
  Json out = varkel_plugin_text::ui_json::build_text_ui_json(box, fonts != nullptr ? fonts->manager.get() : nullptr);
  // Keys can be added only to an object, so anything else is passed on unchanged.
  if (!out.is_object()) return out;
  const auto synced = world.synced_of(label.text_entity);
  // Uses the synced id when the text entity has one, else the bits of the local entity.
  out["textEntityId"] = synced ? synced->value : label.text_entity.to_bits();
  const auto anchor = label_anchor(world, line, label);
  if (!anchor) return out;
  const auto* text_box = world.get<BoundingBox>(label.text_entity);
  const auto placed = varkel_core::world_transform::resolve_world_transform(world, line);
  const auto* line_box = world.get<BoundingBox>(line);
  if (text_box != nullptr && placed && line_box != nullptr) {
    // The anchor is carried into world space and the label's box is shifted there without being
    // turned or scaled. With w at (200,100), a box from (-50,-10) to (50,10) becomes (150,90) to
    // (250,110).
    const Vec2 w = varkel_plugin_line_element::coords::transform_point(*placed, anchor->point, line_box->center());
    out["textWorldBounds"] =
        Json{{"min", {{"x", from_f32(w.x + text_box->min.x)}, {"y", from_f32(w.y + text_box->min.y)}}},
             {"max", {{"x", from_f32(w.x + text_box->max.x)}, {"y", from_f32(w.y + text_box->max.y)}}}};
  }
  // Angles within 0.001 of zero are left out, so a missing key means unrotated. The value is the
  // anchor's own rotation, without the line's.
  if (std::abs(anchor->rotation) > 0.001f) out["rotation"] = from_f32(anchor->rotation);
  return out;
}

// Serves both geometry kinds. The keys are the ones read_options looks up, so a renamed key has to
// change in both places.
template <class G>
Json style_object(const G& geometry) {
  return Json{{"pattern", pattern_to_str(geometry.pattern)},
              {"thickness", from_f32(geometry.thickness)},
              {"color", records::rgba_to_hex(geometry.color)},
              {"arrow", arrow_to_str(geometry.arrow_mode)},
              {"arrowStyle", arrow_style_to_str(geometry.arrow_style)}};
}

}  // namespace

// pattern_word compares its input with these words, so a spelling changed here alone would make
// updates with the parser's word be ignored.
std::string_view pattern_to_str(LineElementPattern pattern) {
  switch (pattern) {
    case LineElementPattern::Dashed: return "dashed";
    case LineElementPattern::Dotted: return "dotted";
    case LineElementPattern::Wavy: return "wavy";
    case LineElementPattern::Solid: break;
  }
  return "solid";
}

// Takes exactly six hex digits of either case, with or without a leading '#'; shorter forms and
// forms with alpha give nothing. "#ff8000" becomes about (1, 0.502, 0) with alpha 1, the middle
// pair being 8 * 16 + 0 = 128 over 255.
std::optional<Color> parse_hex_color(std::string_view text) {
  if (text.starts_with('#')) text.remove_prefix(1);
  if (text.size() != 6) return std::nullopt;
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Color color{0, 0, 0, 1};
  for (std::size_t i = 0; i < 3; ++i) {
    const int hi = digit(text[2 * i]), lo = digit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    color[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  return color;
}

std::optional<Json> line_options(const VoskWorld& world, EntityId entity) {
  // An entity with shape Geometry is not reported as a line, even if it carries line geometry too.
  if (world.get<varkel_plugin_shape_element::components::Geometry>(entity) != nullptr) return std::nullopt;
  Json line;
  if (const auto* straight = world.get<LineGeometry>(entity)) {
    line = style_object(*straight);
    // A single control point is enough to be reported as curved.
    line["lineType"] = straight->ctrl1 || straight->ctrl2 ? "curved" : "straight";
    line["joint"] = "sharp";
  } else if (const auto* polyline = world.get<PolylineGeometry>(entity)) {
    line = style_object(*polyline);
    // Orthogonal is tested first, so an elbow that has handles is still an elbow; an empty handle
    // list counts as none.
    line["lineType"] = polyline->orthogonal                                  ? "elbow"
                       : polyline->handles && !polyline->handles->empty() ? "curved"
                                                                            : "straight";
    line["joint"] = polyline->joint_rounded ? "rounded" : "sharp";
  } else {
    return std::nullopt;
  }
  const auto* label = world.get<LineLabel>(entity);
  const auto* box = label != nullptr ? world.get<TextBoxContent>(label->text_entity) : nullptr;
  // Orientation lives on the line's label, so it is reported even when the text entity has no
  // content; size and colour need that content.
  if (label != nullptr) line["labelHorizontal"] = label->horizontal;
  if (box != nullptr) {
    line["labelFontSize"] = from_f32(box->fontSize);
    line["labelColor"] = records::rgba_to_hex(box->color);
  }
  Json out{{"line", std::move(line)}};
  // The text object is added only while the label is being edited. A non-null box implies a
  // non-null label, which is why the label is dereferenced untested.
  if (box != nullptr && box->isEditing) out["text"] = text_object(world, entity, *label, *box);
  return out;
}

void apply_line_options(VoskWorld& world, std::span<const EntityId> entities, const Json& update) {
  const Options options = read_options(update);
  for (const EntityId e : entities) {
    // A locked line is skipped whole, label included, while the rest of the selection is still
    // updated.
    if (world.get<Locked>(e) != nullptr) continue;
    if (const auto* straight = world.get<LineGeometry>(e)) {
      // The geometry is passed by value: write_geometry may remove or replace the very component
      // this pointer refers to.
      apply_to_straight(world, e, *straight, options);
    } else if (const auto* polyline = world.get<PolylineGeometry>(e)) {
      apply_to_polyline(world, e, *polyline, options);
    } else {
      continue;
    }
    const auto* label = world.get<LineLabel>(e);
    if (label == nullptr) continue;
    // The id is copied out so the label pointer is not needed once the text and orientation start
    // changing.
    const EntityId text = label->text_entity;
    if (options.label_font_size || options.label_color) apply_label_text_style(world, text, options);
    if (options.label_horizontal) apply_label_orientation(world, e, *options.label_horizontal);
  }
}

}  // namespace varkel_plugin_line::properties
