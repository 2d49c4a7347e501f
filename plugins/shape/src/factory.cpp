/*
 * Turns shape records in JSON into entity components and writes those components back as records.
 * ShapeFactory::add_to_entity reads geometry, fill and stroke first, then either inserts
 * everything in one step on an entity that has none of the tested components, or updates a
 * standing entity piece by piece. set_on_entity moves a standing entity before handing over to
 * add_to_entity, because the outline is built with the entity's scale. The reading helpers fill in
 * defaults for missing members, and to_value relies on the same defaults when it leaves members
 * out. Database shapes also own ring children, which are synced after the outline is in the world.
 */
#include <varkel_plugin_shape/factory.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <tuple>

#include <fmt/format.h>

#include <varkel_base/hex.hpp>
#include <varkel_base/try.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/entity_utils.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_plugin_shape/db_rings.hpp>
#include <varkel_plugin_shape/outline.hpp>
#include <varkel_plugin_shape/text_area.hpp>
#include <varkel_plugin_text/blocks_json.hpp>
#include <varkel_plugin_text/color.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_utils/color.hpp>

namespace varkel_plugin_shape::factory {
namespace {

using varkel_base::json::f32_pair;
using varkel_base::json::from_f32;
using varkel_base::json::put_in_order;
using varkel_core::components::BoundingBox;
using varkel_core::components::ClipChildren;
using varkel_core::components::Connectable;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::LocalZ;
using varkel_core::components::SkipTextScaleBake;
using varkel_core::components::SuppressInlineText;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::tagged_json::member;
using varkel_plugin_line_element::components::dash_length_for;
using varkel_plugin_line_element::components::LineElementNoSelection;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_shape_element::components::DbStrokeStyle;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::GradientKind;
using varkel_plugin_text::components::TextBoxContent;
using varkel_plugin_text::components::TextBoxLinks;
using varkel_plugin_text::text_box::TextAlignment;
using varkel_plugin_text::text_box::TextResizeMode;
using varkel_plugin_text::text_box::VerticalAlign;

// One spelling of a kind. The table is searched in both directions: by name any row matches, by
// kind the first match wins, so "rhombus" is read as Diamond and written back as "diamond".
struct KindName {
  ShapeKind kind;
  std::string_view name;
};
// The first row of a kind is the name it is written with.
constexpr KindName kKindNames[] = {
    {ShapeKind::Circle, "circle"},
    {ShapeKind::Rect, "rect"},
    {ShapeKind::RoundedRect, "roundedRect"},
    {ShapeKind::RoundedRect, "rounded_rect"},
    {ShapeKind::Ellipse, "ellipse"},
    {ShapeKind::Document, "document"},
    {ShapeKind::Triangle, "triangle"},
    {ShapeKind::Diamond, "diamond"},
    {ShapeKind::Diamond, "rhombus"},
    {ShapeKind::Pentagon, "pentagon"},
    {ShapeKind::Hexagon, "hexagon"},
    {ShapeKind::Star, "star"},
    {ShapeKind::Octagon, "octagon"},
    {ShapeKind::ArrowRight, "arrowRight"},
    {ShapeKind::ArrowRight, "arrow_right"},
    {ShapeKind::ArrowRight, "arrow-right"},
    {ShapeKind::ArrowLeft, "arrowLeft"},
    {ShapeKind::ArrowLeft, "arrow_left"},
    {ShapeKind::ArrowLeft, "arrow-left"},
    {ShapeKind::ArrowBoth, "arrowBoth"},
    {ShapeKind::ArrowBoth, "arrow_both"},
    {ShapeKind::ArrowBoth, "arrow-both"},
    {ShapeKind::ArrowBoth, "doubleArrow"},
    {ShapeKind::ArrowBoth, "double-arrow"},
    {ShapeKind::SpeechBubble, "speechBubble"},
    {ShapeKind::SpeechBubble, "speech_bubble"},
    {ShapeKind::SpeechBubble, "speech-bubble"},
    {ShapeKind::SpeechBubble, "callout"},
    {ShapeKind::Cloud, "cloud"},
    {ShapeKind::Db, "db"},
    {ShapeKind::Db, "database"},
    {ShapeKind::Cross, "cross"},
    {ShapeKind::Cross, "plus"},
};

// The position of a name is the numeric value of its LineElementPattern: pattern_name indexes with
// the enum and parse_pattern casts the index back. Reordering either side alone would change the
// meaning of records.
constexpr std::string_view kPatternNames[] = {"solid", "dashed", "dotted", "wavy"};
// Lies outside the 0, 1 and 2 that db_style_of gives, so a database shape without a stroke still
// carries a DbStrokeStyle and may_have_rings still finds it after its kind changes.
constexpr std::uint8_t kDbNoStroke = 3;
constexpr float kDefaultStrokeWidth = 2.0f;
constexpr float kDefaultFontSize = 24.0f;

ComponentError shape_error(std::string text) { return ComponentError::parse_error(std::move(text)); }

// Inserts one component and turns a refusal by the world into a ComponentError whose text names
// the component through what.
template <class T>
ComponentResult insert_or(VoskWorld& world, EntityId entity, T value, std::string_view what) {
  if (auto inserted = world.insert(entity, std::move(value)); !inserted) {
    return std::unexpected(shape_error(fmt::format("Failed to insert {}: {}", what, varkel_core::world::to_string(inserted.error()))));
  }
  return {};
}

// Components inserted together move the entity between storage tables once; the message
// names the first, which is the one a sequence of inserts would have failed on.
template <class... Ts>
ComponentResult insert_all_or(VoskWorld& world, EntityId entity, std::string_view what, Ts&&... values) {
  if (auto inserted = world.insert_all(entity, std::forward<Ts>(values)...); !inserted) {
    return std::unexpected(shape_error(fmt::format("Failed to insert {}: {}", what, varkel_core::world::to_string(inserted.error()))));
  }
  return {};
}

// Lvalue references to a group of components: the values themselves are moved only once,
// into their storage columns.
template <class... Ts>
std::tuple<Ts&...> refs_of(std::tuple<Ts...>& group) {
  // The result holds references into group, so the group must outlive the insert that uses them.
  return std::apply([](Ts&... values) { return std::tie(values...); }, group);
}
// Lets an optional that holds a single component, such as the Fill, join the same insert as the
// tuple groups. For a tuple the overload above is the more specialised one and is chosen.
template <class T>
std::tuple<T&> refs_of(T& value) {
  return std::tie(value);
}

// End of the recursion below: no optional groups are left, and every value referred to is moved
// into the world here. The caller's variables must not be read for their values afterwards.
template <class... Ts>
ComponentResult insert_groups(VoskWorld& world, EntityId entity, std::string_view what, std::tuple<Ts&...> present) {
  return std::apply([&](Ts&... values) { return insert_all_or(world, entity, what, std::move(values)...); }, present);
}

// The present components together with the values of every optional group that holds one,
// inserted in one step: the entity then moves between storage tables once, and no large
// value it already holds is carried along by a later insert.
template <class... Ts, class Group, class... Rest>
ComponentResult insert_groups(VoskWorld& world, EntityId entity, std::string_view what, std::tuple<Ts&...> present,
                              std::optional<Group>& group, std::optional<Rest>&... rest) {
  // Whether a group holds a value is known only at run time, so both branches are compiled and
  // each optional doubles the final inserts: four of them give 16. With a fill and text but no
  // outline or database style, the eight fixed components grow to 8 + 1 + 3 = 12 in one insert.
  if (group) return insert_groups(world, entity, what, std::tuple_cat(present, refs_of(*group)), rest...);
  return insert_groups(world, entity, what, present, rest...);
}

// Looks before removing, so callers can list components the entity may not have. The result of the
// removal is dropped on purpose.
template <class T>
void remove_if_present(VoskWorld& world, EntityId entity) {
  if (world.get<T>(entity) != nullptr) (void)world.remove<T>(entity);
}

// A missing member and one of another type both give the fallback, so a width written as the
// string "120" counts as not given rather than as an error.
float number_or(const Json& record, std::string_view key, float fallback) {
  const Json* value = member(record, key);
  return value != nullptr && value->is_number() ? static_cast<float>(value->get<double>()) : fallback;
}

// Covers short arrays as well as entries that are no number, which lets a one-element array set
// the first value and leave the second at its default.
float entry_or(const Json& array, std::size_t index, float fallback) {
  return index < array.size() && array[index].is_number() ? static_cast<float>(array[index].get<double>()) : fallback;
}

// The preferred key when present (its default when it is no number), else the older one.
float number_of_either(const Json& record, std::string_view key, std::string_view older, float fallback) {
  if (const Json* value = member(record, key)) return value->is_number() ? static_cast<float>(value->get<double>()) : fallback;
  return number_or(record, older, fallback);
}

struct DefaultSize {
  float width;
  float height;
};

// Stands in for whichever side the record does not give. Circle and Ellipse never reach it from
// read_geometry, which returns for them earlier with radii of their own.
DefaultSize default_size(ShapeKind kind) {
  switch (kind) {
    case ShapeKind::Document: return {80, 100};
    case ShapeKind::ArrowRight:
    case ShapeKind::ArrowLeft: return {140, 80};
    case ShapeKind::ArrowBoth: return {160, 80};
    case ShapeKind::SpeechBubble: return {160, 120};
    case ShapeKind::Cloud:
    case ShapeKind::Db: return {120, 80};
    default: return {100, 100};
  }
}

// A record without a string "shape" is a Rect, but a string that matches no row of the name table
// is an error: an unknown kind is refused, not drawn as something else.
std::expected<Geometry, ComponentError> read_geometry(const Json& record) {
  ShapeKind kind = ShapeKind::Rect;
  if (const Json* name = member(record, "shape"); name != nullptr && name->is_string()) {
    const auto& text = name->get_ref<const std::string&>();
    const auto found = shape_kind_from_name(text);
    if (!found) return std::unexpected(shape_error(fmt::format("Unknown shape type: {}", text)));
    kind = *found;
  }
  if (kind == ShapeKind::Circle) return Geometry::circle(number_or(record, "radius", 50.0f));
  if (kind == ShapeKind::Ellipse) return Geometry::ellipse(number_or(record, "rx", 50.0f), number_or(record, "ry", 30.0f));
  const DefaultSize size = default_size(kind);
  const auto [w, h] = parse_size_or_wh(record, size.width, size.height);
  float extra = 0.0f;
  if (kind == ShapeKind::RoundedRect) extra = number_of_either(record, "cornerRadius", "corner_radius", 10.0f);
  // The default fold depends on the size just read, so it must come after parse_size_or_wh. A
  // Document of 60 by 200 gets 0.2 * 60 = 12, and one with no size gets 0.2 * 80 = 16.
  if (kind == ShapeKind::Document) extra = number_of_either(record, "foldSize", "fold_size", 0.2f * std::fmin(w, h));
  return Geometry::sized(kind, w, h, extra);
}

ShapeColor to_shape_color(const std::array<float, 4>& c) { return {c[0], c[1], c[2], c[3]}; }

// A whole percentage, above 100 counting as 100; anything else is no opacity.
std::optional<float> percent_alpha(const Json* opacity) {
  const auto value = varkel_core::tagged_json::count(opacity);
  if (!value) return std::nullopt;
  return static_cast<float>(std::min<std::uint64_t>(*value, 100)) / 100.0f;
}

// A solid fill takes the record's "fillOpacity" over its colour's own alpha: a table's new
// cells are written white at 0 and are clear until a user fills them.
std::expected<Fill, ComponentError> solid_fill(const Json& record, const Json* colour) {
  Fill out = Fill::solid(VARKEL_TRY(parse_rgba(colour)));
  if (const auto alpha = percent_alpha(member(record, "fillOpacity"))) out.color.a = *alpha;
  return out;
}

// Three outcomes: an error for a colour that cannot be read, an empty optional for no fill, or a
// Fill. A "fill" member decides alone, even when it is null or "none"; the flat "fillColor" is
// looked at only when "fill" is absent.
std::expected<std::optional<Fill>, ComponentError> read_fill(const Json& record) {
  const Json* fill = member(record, "fill");
  if (fill == nullptr) {
    const Json* flat = member(record, "fillColor");
    if (flat == nullptr || is_null_or_none(*flat)) return std::nullopt;
    return VARKEL_TRY(solid_fill(record, flat));
  }
  if (is_null_or_none(*fill)) return std::nullopt;
  const Json* type = member(*fill, "type");
  // Without a string "type" the member is itself the colour.
  if (type == nullptr || !type->is_string()) return VARKEL_TRY(solid_fill(record, fill));
  const auto& name = type->get_ref<const std::string&>();
  // Any type other than the two gradients is taken as solid, with "colorStart" as its colour.
  if (name != "linear" && name != "radial") return VARKEL_TRY(solid_fill(record, member(*fill, "colorStart")));
  Fill out;
  out.gradient = name == "linear" ? GradientKind::Linear : GradientKind::Radial;
  out.color = VARKEL_TRY(parse_rgba(member(*fill, "colorStart")));
  out.end_color = VARKEL_TRY(parse_rgba(member(*fill, "colorEnd")));
  out.angle = number_or(*fill, "angle", 0.0f);
  // Set after the colour is parsed because it replaces the start colour's own alpha, also when
  // "opacity" is missing, which counts as 1. The end colour keeps the alpha it was written with.
  out.color.a = percent_alpha(member(*fill, "opacity")).value_or(1.0f);
  return out;
}

// What a record says about the stroke, before it becomes an outline. The defaults are a solid line
// of width 2.
struct StrokeValues {
  ShapeColor color;
  float width = kDefaultStrokeWidth;
  LineElementPattern pattern = LineElementPattern::Solid;
};

// Accepts three forms: flat "strokeColor", "strokeWidth" and "strokeStyle" members, a "stroke"
// that is just a colour, and a "stroke" object. As with the fill, the flat members count only when
// "stroke" is absent, and null or "none" means no stroke.
std::expected<std::optional<StrokeValues>, ComponentError> read_stroke(const Json& record) {
  const Json* stroke = member(record, "stroke");
  if (stroke == nullptr) {
    const Json* color = member(record, "strokeColor");
    const Json* width = member(record, "strokeWidth");
    // Either member alone makes a stroke; "strokeStyle" by itself does not.
    if (color == nullptr && width == nullptr) return std::nullopt;
    return StrokeValues{VARKEL_TRY(parse_rgba(color)), number_or(record, "strokeWidth", kDefaultStrokeWidth),
                      parse_pattern(member(record, "strokeStyle"))};
  }
  if (is_null_or_none(*stroke)) return std::nullopt;
  if (!stroke->is_object()) return StrokeValues{VARKEL_TRY(parse_rgba(stroke)), kDefaultStrokeWidth, LineElementPattern::Solid};
  return StrokeValues{VARKEL_TRY(parse_rgba(member(*stroke, "color"))), number_or(*stroke, "width", kDefaultStrokeWidth),
                    parse_pattern(member(*stroke, "style"))};
}

// Gives a whole Transform, with rotation 0 and scale 1 by 1 where the record is silent. A
// "position" array wins over "x" and "y", and an array of one number, such as [30], gives (30, 0).
Transform read_transform(const Json& record) {
  Transform transform;
  if (const Json* position = member(record, "position"); position != nullptr && position->is_array()) {
    transform.position = {entry_or(*position, 0, 0.0f), entry_or(*position, 1, 0.0f)};
  } else {
    transform.position = {number_or(record, "x", 0.0f), number_or(record, "y", 0.0f)};
  }
  transform.rotation = number_or(record, "rotation", 0.0f);
  if (const Json* scale = member(record, "scale"); scale != nullptr && scale->is_array()) {
    transform.scale = {entry_or(*scale, 0, 1.0f), entry_or(*scale, 1, 1.0f)};
  }
  return transform;
}


// The second value grows with the stroke width: at width 2 a dashed stroke gives {1, 24} and a
// dotted one {2, 6}. Patterns without a case here, Wavy included, count as solid.
DbStrokeStyle db_style_of(LineElementPattern pattern, float width) {
  switch (pattern) {
    case LineElementPattern::Dashed: return {1, 12.0f * width};
    case LineElementPattern::Dotted: return {2, 3.0f * width};
    default: return {0, 0.0f};
  }
}

// Builds the line component that draws the border. The scale goes into the generated points, so
// the outline has to be rebuilt whenever the entity's scale changes; shape_outline marks the line
// as belonging to a shape.
PolylineGeometry outline_polyline(const Geometry& geometry, const StrokeValues& stroke, varkel_core::Vec2 scale) {
  outline::StrokeData data = outline::generate_stroke_data(geometry, stroke.pattern, stroke.width, scale.x, scale.y);
  PolylineGeometry line;
  line.points = std::move(data.points);
  line.handles = std::move(data.handles);
  line.color = stroke.color.to_array();
  line.pattern = stroke.pattern;
  line.thickness = stroke.width;
  line.dash_length = dash_length_for(stroke.pattern, stroke.width);
  line.joint_rounded = data.rounded;
  line.closed = true;
  line.shape_outline = true;
  return line;
}

// Rings are made only for a database kind, which this reader always marks with its
// DbStrokeStyle (kept when the record goes): an entity without one has none to look for, and
// a board load does not walk every ring once per shape.
bool may_have_rings(const VoskWorld& world, EntityId entity, const Geometry& geometry) {
  return geometry.kind == ShapeKind::Db || world.get<DbStrokeStyle>(entity) != nullptr;
}

// The stroke's pieces on the entity; a record without a stroke takes them away.
ComponentResult write_stroke(VoskWorld& world, EntityId entity, const Geometry& geometry,
                             const std::optional<StrokeValues>& stroke, varkel_core::Vec2 scale) {
  const bool db = geometry.kind == ShapeKind::Db;
  if (!stroke) {
    remove_if_present<PolylineGeometry>(world, entity);
    remove_if_present<LocalZ>(world, entity);
    remove_if_present<LineElementNoSelection>(world, entity);
    // Asked before the marker is written below, and true also for a shape that was a database
    // until this record, whose old rings have to go.
    if (may_have_rings(world, entity, geometry)) db_rings::remove_db_top_ring_children(world, entity);
    if (db) return insert_or(world, entity, DbStrokeStyle{kDbNoStroke, 0.0f}, "db stroke style");
    return {};
  }
  VARKEL_TRY(insert_all_or(world, entity, "stroke", outline_polyline(geometry, *stroke, scale), LocalZ{1},
                           LineElementNoSelection{}));
  // The outline must already be in the world here, since the rings are synced from the
  // PolylineGeometry read back from it. A former database shape comes through here too, with its
  // new geometry.
  if (may_have_rings(world, entity, geometry)) {
    db_rings::sync_db_top_ring_children(world, entity, geometry, world.get<PolylineGeometry>(entity), scale.x, scale.y);
  }
  if (db) return insert_or(world, entity, db_style_of(stroke->pattern, stroke->width), "db stroke style");
  return {};
}

// Anything but "left" or "right", including a missing member, is centred.
TextAlignment read_alignment(const Json& record) {
  const Json* value = member(record, "alignment");
  if (value != nullptr && value->is_string()) {
    if (*value == "left") return TextAlignment::Left;
    if (*value == "right") return TextAlignment::Right;
  }
  return TextAlignment::Center;
}

// The centre has no case of its own: vertical_align_name writes it as "middle", which ends up at
// the last line just as "center" or a missing member does.
VerticalAlign read_vertical_align(const Json& record) {
  const Json* value = member(record, "verticalAlign");
  if (value != nullptr && value->is_string()) {
    if (*value == "top") return VerticalAlign::Top;
    if (*value == "bottom") return VerticalAlign::Bottom;
  }
  return VerticalAlign::Center;
}

bool asks_for_bounds_layout(const Json& record) {
  const Json* mode = member(record, "textLayoutMode");
  return mode != nullptr && mode->is_string() && *mode == "bounds";
}

// Builds the complete text box from the record alone; write_text_box then carries over the editing
// state of an earlier box. The stroke width matters only in "bounds" mode, because the inscribed
// area is worked out from the geometry alone.
TextBoxContent read_text_box(const Json& record, const Geometry& geometry, float stroke_width) {
  const text_area::TextArea area = asks_for_bounds_layout(record) ? text_area::bounds_text_layout(geometry, stroke_width)
                                                                  : text_area::inscribed_text_layout(geometry);
  TextBoxContent box(area.width);
  box.height = area.height;
  box.fontSize = number_or(record, "fontSize", kDefaultFontSize);
  // to_value writes baseFontSize and not fontSize, so both have to start from the record's size
  // for it to survive a round trip.
  box.baseFontSize = box.fontSize;
  const Json* font = member(record, "fontId");
  box.fontId = font != nullptr && font->is_string() ? font->get<std::string>()
                                                    : std::string(varkel_plugin_text::components::kDefaultFontId);
  box.lineHeight = number_or(record, "lineHeight", 1.2f);
  box.textRotation = number_or(record, "textRotation", 0.0f);
  box.color = varkel_plugin_text::components::kDefaultColor;
  if (const Json* color = member(record, "textColor"); color != nullptr && color->is_string()) {
    // A text colour that cannot be read leaves the default in place, unlike fill and stroke
    // colours, which fail the whole record.
    if (auto read = varkel_plugin_text::color::read_hex(color->get_ref<const std::string&>())) box.color = *read;
  }
  box.contentOffset = {area.offset_x, area.offset_y};
  box.padding = number_or(record, "padding", 0.0f);
  box.resizeMode = TextResizeMode::FixedFont;
  box.centered = true;
  box.overflowClip = true;
  box.alignment = read_alignment(record);
  box.verticalAlign = read_vertical_align(record);
  // Rich "blocks" win over plain "text". With neither, the content is made from an empty string,
  // so the box always has content.
  if (const Json* blocks = member(record, "blocks"); blocks != nullptr && blocks->is_array()) {
    box.content = varkel_plugin_text::text_box::RichContent{varkel_plugin_text::blocks_json::parse_blocks(*blocks)};
  } else {
    const Json* text = member(record, "text");
    box.content = varkel_plugin_text::text_box::RichContent::from_plain(
        text != nullptr && text->is_string() ? text->get_ref<const std::string&>() : "");
  }
  return box;
}

// A remote change of a shape being edited keeps the local caret, selection and edit.
// The inline text box sits on the shape's own entity, so the Transform's scale is the
// shape's: the text plugin must not fold it into the text and reset it (SkipTextScaleBake).
ComponentResult write_text_box(VoskWorld& world, EntityId entity, TextBoxContent box) {
  if (const auto* previous = world.get<TextBoxContent>(entity)) {
    box.preserve_runtime_editing_state_from(*previous);
    box.overlayDirty = true;
  }
  // Set for every record, even one that leaves the text alone, since the size of the text area may
  // have changed with the geometry.
  box.needsLayout = true;
  VARKEL_TRY(insert_or(world, entity, std::move(box), "text content"));
  if (world.get<SkipTextScaleBake>(entity) == nullptr) world.put(entity, SkipTextScaleBake{});
  // Links already on the entity are left as they are; an empty set is added only where there is
  // none.
  if (world.get<TextBoxLinks>(entity) == nullptr) return insert_or(world, entity, TextBoxLinks{}, "textbox links");
  return {};
}

std::string_view alignment_name(TextAlignment alignment) {
  switch (alignment) {
    case TextAlignment::Left: return "left";
    case TextAlignment::Right: return "right";
    default: return "center";
  }
}

std::string_view vertical_align_name(VerticalAlign align) {
  switch (align) {
    case VerticalAlign::Top: return "top";
    case VerticalAlign::Bottom: return "bottom";
    default: return "middle";
  }
}

// The layout mode is not stored on the entity, so it is recognised by working out the bounds
// layout again and comparing width, height and offset, each within 0.01. A box without a height
// never matches.
bool matches_bounds_layout(const TextBoxContent& box, const Geometry& geometry, const PolylineGeometry* stroke) {
  const text_area::TextArea area =
      text_area::bounds_text_layout(geometry, stroke != nullptr ? std::fmax(stroke->thickness, 0.0f) : 0.0f);
  return std::fabs(box.width - area.width) <= 0.01f && box.height && std::fabs(*box.height - area.height) <= 0.01f &&
         std::hypot(box.contentOffset.first - area.offset_x, box.contentOffset.second - area.offset_y) <= 0.01f;
}

// Writes what read_fill reads. A null stands for no fill, a string for a solid colour and an
// object for a gradient.
Json fill_value(const Fill* fill) {
  if (fill == nullptr) return nullptr;
  if (fill->gradient == GradientKind::None) return shape_color_to_hex(fill->color);
  return Json{{"type", fill->gradient == GradientKind::Linear ? "linear" : "radial"},
              {"colorStart", shape_color_to_hex(fill->color)},
              {"colorEnd", shape_color_to_hex(fill->end_color)},
              {"angle", from_f32(fill->angle)},
              {"opacity", static_cast<std::int64_t>(std::round(std::clamp(fill->color.a, 0.0f, 1.0f) * 100.0f))}};
}

// A record read into a new entity, as every shape of a loaded board is: every component of
// the shape arrives in one step, then the database rings as children of their own.
ComponentResult add_to_fresh_entity(VoskWorld& world, EntityId entity, const Json& record, const Geometry& geometry,
                                    std::optional<Fill> fill, const std::optional<StrokeValues>& stroke,
                                    BoundingBox box, ZIndex z, bool with_text) {
  // The test for a new entity does not ask about Fill, so one put there earlier is taken away when
  // the record has none.
  if (!fill) remove_if_present<Fill>(world, entity);
  Transform placed = read_transform(record);
  const bool db = geometry.kind == ShapeKind::Db;
  std::optional<std::tuple<PolylineGeometry, LocalZ, LineElementNoSelection>> outline;
  if (stroke) outline.emplace(outline_polyline(geometry, *stroke, placed.scale), LocalZ{1}, LineElementNoSelection{});
  std::optional<DbStrokeStyle> db_style;
  // A database shape gets its marker with or without a stroke, as in write_stroke, because
  // may_have_rings depends on it later.
  if (db) db_style = stroke ? db_style_of(stroke->pattern, stroke->width) : DbStrokeStyle{kDbNoStroke, 0.0f};
  // With its scale kept out of the text, as write_text_box says.
  std::optional<std::tuple<TextBoxContent, TextBoxLinks, SkipTextScaleBake>> text;
  if (with_text) {
    text.emplace(read_text_box(record, geometry, stroke ? stroke->width : 0.0f), TextBoxLinks{}, SkipTextScaleBake{});
  }
  Geometry shape = geometry;
  ElementMarker marker;
  EntityType type{"shape"};
  Connectable connectable;
  ClipChildren clip;
  // Taken before the insert, which moves the values out of placed.
  const varkel_core::Vec2 scale = placed.scale;
  // All parts of the record have been read by now, so nothing but the insert itself can still
  // fail. Any failure is reported under the name "transform", whichever component caused it.
  VARKEL_TRY(insert_groups(world, entity, "transform", std::tie(placed, marker, type, connectable, shape, clip, box, z),
                           fill, outline, db_style, text));
  // Has to follow the insert, since it reads the outline from the world. Without a stroke there is
  // no outline and the pointer is null.
  if (db) db_rings::sync_db_top_ring_children(world, entity, geometry, world.get<PolylineGeometry>(entity), scale.x, scale.y);
  return {};
}

}  // namespace

// Gives the name used when writing; a kind with no row in the table falls back to "rect".
std::string_view shape_kind_name(ShapeKind kind) {
  for (const KindName& row : kKindNames) {
    if (row.kind == kind) return row.name;
  }
  return "rect";
}

// The comparison is exact, including case, so "Circle" finds nothing. The caller decides whether
// that is an error.
std::optional<ShapeKind> shape_kind_from_name(std::string_view name) {
  for (const KindName& row : kKindNames) {
    if (row.name == name) return row.kind;
  }
  return std::nullopt;
}

// Channels are clamped to 0 to 1 and rounded to a byte, so 0.5 becomes 127.5 and then 128. The
// alpha byte is added only when it is not 255: an alpha of 0.999 rounds to 255 and is left out, as
// for an opaque colour.
std::string shape_color_to_hex(const ShapeColor& color) {
  const auto byte = [](float channel) {
    return static_cast<std::uint8_t>(std::clamp(std::round(std::clamp(channel, 0.0f, 1.0f) * 255.0f), 0.0f, 255.0f));
  };
  std::string hex = varkel_base::hex::rgb(byte(color.r), byte(color.g), byte(color.b));
  if (const std::uint8_t alpha = byte(color.a); alpha != 255) varkel_base::hex::append_byte(hex, alpha);
  return hex;
}

// A "size" array is used alone, without looking at "width" and "height". With defaults of 100 by
// 100, a size of [120] gives 120 by 100.
std::pair<float, float> parse_size_or_wh(const Json& record, float default_width, float default_height) {
  if (const Json* size = member(record, "size"); size != nullptr && size->is_array()) {
    return {entry_or(*size, 0, default_width), entry_or(*size, 1, default_height)};
  }
  return {number_or(record, "width", default_width), number_or(record, "height", default_height)};
}

bool is_null_or_none(const Json& value) {
  if (value.is_null()) return true;
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  // The length test comes first because this form of std::equal takes the length from the text and
  // would read past the literal for a longer one. Only the letters A to Z are folded, so "None"
  // and "NONE" match too.
  return text.size() == 4 && std::equal(text.begin(), text.end(), "none", [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

std::expected<ShapeColor, ComponentError> parse_rgba(const Json* value) {
  auto color = varkel_utils::parse_color(value);
  if (!color) return std::unexpected(shape_error(varkel_utils::message(color.error())));
  return to_shape_color(*color);
}

// A value beyond the table is named "solid" instead of being read out of bounds.
std::string_view pattern_name(LineElementPattern pattern) {
  const auto index = static_cast<std::size_t>(pattern);
  return index < std::size(kPatternNames) ? kPatternNames[index] : kPatternNames[0];
}

LineElementPattern parse_pattern(const Json* value) {
  if (value == nullptr || !value->is_string()) return LineElementPattern::Solid;
  // Starts at 1 because "solid" is also the result when nothing matches. "dotted" is found at
  // index 2 and cast to the pattern with that value.
  for (std::size_t i = 1; i < std::size(kPatternNames); ++i) {
    if (*value == kPatternNames[i]) return static_cast<LineElementPattern>(i);
  }
  return LineElementPattern::Solid;
}

ComponentResult ShapeFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  // Geometry, fill and stroke are all read before this method writes anything, so an unknown shape
  // name or a bad colour returns an error without a half-written shape.
  const Geometry geometry = VARKEL_TRY(read_geometry(record));
  const std::optional<Fill> fill = VARKEL_TRY(read_fill(record));
  const std::optional<StrokeValues> stroke = VARKEL_TRY(read_stroke(record));
  // Tests whether the single-step insert may be used. An entity cleared by remove_from_entity
  // keeps its EntityType and so takes the longer path below.
  const bool fresh = world.get<Transform>(entity) == nullptr && world.get<ElementMarker>(entity) == nullptr &&
                     world.get<EntityType>(entity) == nullptr && world.get<Connectable>(entity) == nullptr &&
                     world.get<Geometry>(entity) == nullptr && world.get<TextBoxContent>(entity) == nullptr &&
                     world.get<TextBoxLinks>(entity) == nullptr;
  const auto [w, h] = geometry.bounds();
  // Centred on the entity's origin and without scale or rotation: a shape of 100 by 80 gets the
  // corners (-50, -40) and (50, 40).
  const BoundingBox box{{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}};
  const ZIndex z{varkel_core::tagged_json::record_z(record), varkel_core::components::z_index::kNormalLayer};
  // On an entity with SuppressInlineText no text box is written, and one already there is left
  // alone.
  const bool with_text = world.get<SuppressInlineText>(entity) == nullptr;
  if (fresh) return add_to_fresh_entity(world, entity, record, geometry, fill, stroke, box, z, with_text);
  // A standing Transform is not overwritten here; moving the entity to the record's place is the
  // work of set_on_entity.
  if (world.get<Transform>(entity) == nullptr) {
    VARKEL_TRY(insert_or(world, entity, read_transform(record), "transform"));
  }
  if (world.get<ElementMarker>(entity) == nullptr) world.put(entity, ElementMarker{});
  if (world.get<EntityType>(entity) == nullptr) world.put(entity, EntityType{"shape"});
  if (world.contains(entity) && world.get<Connectable>(entity) == nullptr) world.put(entity, Connectable{});
  VARKEL_TRY(insert_or(world, entity, geometry, "geometry"));
  world.put(entity, ClipChildren{});
  if (fill) {
    VARKEL_TRY(insert_or(world, entity, *fill, "fill"));
  } else {
    remove_if_present<Fill>(world, entity);
  }
  // Read back from the world rather than from the record, because the entity may have kept an
  // older Transform whose scale differs from the record's.
  const auto* transform = world.get<Transform>(entity);
  const varkel_core::Vec2 scale = transform != nullptr ? transform->scale : varkel_core::Vec2{1.0f, 1.0f};
  VARKEL_TRY(write_stroke(world, entity, geometry, stroke, scale));
  VARKEL_TRY(insert_or(world, entity, box, "bounds"));
  if (auto* existing = world.get_mut<ZIndex>(entity)) {
    // Written only when it differs, so an unchanged record does not rewrite the component.
    if (!(*existing == z)) *existing = z;
  } else {
    VARKEL_TRY(insert_or(world, entity, z, "z-index"));
  }
  if (!with_text) return {};
  return write_text_box(world, entity, read_text_box(record, geometry, stroke ? stroke->width : 0.0f));
}

// Replaces the Transform only when the record says where the shape is. A record without
// "position", "x" or "y" leaves the standing one whole, rotation and scale included. When it does
// place the shape, a missing rotation or scale means the default, since to_value leaves those out
// at their defaults.
ComponentResult ShapeFactory::set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  const Transform* standing = world.get<Transform>(entity);
  const bool placed_by_record = member(record, "position") != nullptr || member(record, "x") != nullptr ||
                                member(record, "y") != nullptr;
  if (standing != nullptr && placed_by_record) {
    Transform placed = read_transform(record);
    // The record has no such member, so the value is carried over; otherwise the comparison below
    // could see a change that the record never made, and the insert would reset it.
    placed.remaining = standing->remaining;
    // Placed before the rest is read, so the outline follows the record's scale.
    if (!(placed == *standing)) VARKEL_TRY(insert_or(world, entity, placed, "transform"));
  }
  return add_to_entity(world, entity, record);
}

// Children go first, which takes the database rings along with any others. EntityType,
// Connectable, ClipChildren and DbStrokeStyle stay on the entity, and components that are absent
// are skipped, so calling this twice does no harm to the list below.
ComponentResult ShapeFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  varkel_core::entity_utils::despawn_children(world, entity);
  remove_if_present<TextBoxContent>(world, entity);
  remove_if_present<TextBoxLinks>(world, entity);
  remove_if_present<SkipTextScaleBake>(world, entity);
  remove_if_present<Transform>(world, entity);
  remove_if_present<ZIndex>(world, entity);
  remove_if_present<ElementMarker>(world, entity);
  remove_if_present<Geometry>(world, entity);
  remove_if_present<Fill>(world, entity);
  remove_if_present<PolylineGeometry>(world, entity);
  remove_if_present<LocalZ>(world, entity);
  remove_if_present<LineElementNoSelection>(world, entity);
  remove_if_present<BoundingBox>(world, entity);
  return {};
}

std::optional<Json> ShapeFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* geometry = world.get<Geometry>(entity);
  // Geometry is what makes the entity a shape here; without it there is no record. The other
  // components are optional and only leave out their members.
  if (geometry == nullptr) return std::nullopt;
  const auto* transform = world.get<Transform>(entity);
  const auto* stroke = world.get<PolylineGeometry>(entity);
  // Suppressed text is treated as no text, so none of the text members is written even if the
  // entity holds a box.
  const TextBoxContent* text =
      world.get<SuppressInlineText>(entity) == nullptr ? world.get<TextBoxContent>(entity) : nullptr;
  const ShapeKind kind = geometry->kind;
  const bool sized = kind != ShapeKind::Circle && kind != ShapeKind::Ellipse;
  // The members in key order, text and shape ones interleaved, each put in at the end: a commit
  // of many shapes writes each record before and after, and a search for every member's place
  // cost a fifth of that.
  Json out = Json::object();
  auto& members = out.get_ref<Json::object_t&>();
  // Relies on calls arriving in ascending key order. A new member has to be put at its sorted
  // place among the calls below, not simply at the end.
  const auto put = [&](std::string_view key, Json value) { put_in_order(members, key, std::move(value)); };
  if (text) {
    put("alignment", alignment_name(text->alignment));
    // Empty blocks are left out, and read_text_box then finds neither "blocks" nor "text" and
    // makes an empty box again.
    if (Json blocks = varkel_plugin_text::blocks_json::serialize_blocks(text->content.blocks); !blocks.empty()) {
      put("blocks", std::move(blocks));
    }
  }
  if (kind == ShapeKind::RoundedRect) put("cornerRadius", from_f32(geometry->c));
  // Written even when there is no fill: the null tells read_fill so, while a missing member would
  // send it on to "fillColor".
  put("fill", fill_value(world.get<Fill>(entity)));
  if (kind == ShapeKind::Document) put("foldSize", from_f32(geometry->c));
  if (text) {
    put("fontId", text->fontId);
    put("fontSize", from_f32(text->baseFontSize));
    // Left out near 1.2 because read_text_box supplies that value. The same holds below for
    // rotation, scale and text rotation at their defaults.
    if (std::fabs(text->lineHeight - 1.2f) > 0.001f) put("lineHeight", from_f32(text->lineHeight));
    put("padding", from_f32(text->padding));
  }
  if (transform) put("position", f32_pair(transform->position.x, transform->position.y));
  if (kind == ShapeKind::Circle) put("radius", from_f32(geometry->a));
  if (transform && transform->rotation != 0.0f) put("rotation", from_f32(transform->rotation));
  if (kind == ShapeKind::Ellipse) {
    put("rx", from_f32(geometry->a));
    put("ry", from_f32(geometry->b));
  }
  if (transform && (transform->scale.x != 1.0f || transform->scale.y != 1.0f)) {
    put("scale", f32_pair(transform->scale.x, transform->scale.y));
  }
  put("shape", shape_kind_name(kind));
  if (sized) put("size", f32_pair(geometry->a, geometry->b));
  if (stroke != nullptr) {
    Json written = Json::object();
    auto& fields = written.get_ref<Json::object_t&>();
    put_in_order(fields, "color", shape_color_to_hex(to_shape_color(stroke->color)));
    put_in_order(fields, "style", kPatternNames[static_cast<std::size_t>(stroke->pattern) % std::size(kPatternNames)]);
    put_in_order(fields, "width", from_f32(stroke->thickness));
    put("stroke", std::move(written));
  }
  if (text) {
    put("textColor", varkel_plugin_text::color::write_hex_with_alpha(text->color));
    // Written only for the bounds layout; without the member, read_text_box uses the inscribed
    // area.
    if (matches_bounds_layout(*text, *geometry, stroke)) put("textLayoutMode", "bounds");
    if (std::fabs(text->textRotation) > 0.001f) put("textRotation", from_f32(text->textRotation));
  }
  put("type", components::kShapeType);
  if (text) put("verticalAlign", vertical_align_name(text->verticalAlign));
  if (const auto* z = world.get<ZIndex>(entity)) {
    const auto* type = world.get<EntityType>(entity);
    // An entity of the "layout" kind gets no "zIndex" in its record.
    if (type == nullptr || type->kind != "layout") put("zIndex", z->value);
  }
  return out;
}

// The same record as to_value, except that an entity of the "sticker" kind gives none.
std::optional<Json> ShapeFactory::to_sync_value(const VoskWorld& world, EntityId entity) const {
  if (const auto* type = world.get<EntityType>(entity); type != nullptr && type->kind == "sticker") return std::nullopt;
  return to_value(world, entity);
}

// Brings what is derived from the components back in line after they were changed elsewhere: first
// the rings, then the text layout. An entity without geometry skips the rings but still has its
// text checked.
void ShapeFactory::on_external_update(VoskWorld& world, EntityId entity) const {
  const auto* geometry = world.get<Geometry>(entity);
  const bool db = geometry != nullptr && geometry->kind == ShapeKind::Db;
  if (geometry != nullptr) {
    // Copied so that the values do not depend on the pointer into the world while children are
    // despawned and rings are made. The Transform is likewise fetched only after the despawn.
    const Geometry shape = *geometry;
    if (db) varkel_core::entity_utils::despawn_children(world, entity);
    const auto* transform = world.get<Transform>(entity);
    const varkel_core::Vec2 scale = transform != nullptr ? transform->scale : varkel_core::Vec2{1.0f, 1.0f};
    db_rings::sync_db_top_ring_children(world, entity, shape, world.get<PolylineGeometry>(entity), scale.x, scale.y);
  }
  // Text that has not changed since its last layout needs nothing more. A database shape goes on
  // regardless, so its text is always laid out again.
  if (!db && varkel_plugin_text::components::text_unchanged_since_layout(world, entity)) return;
  if (auto* box = world.get_mut<TextBoxContent>(entity)) {
    box->needsLayout = true;
    // The cached layout is dropped together with setting the flag, so that the next layout cannot
    // reuse results from before the update.
    box->layoutCache.reset();
  }
  world.dirty.mark_component_changed<TextBoxContent>(entity);
}

}  // namespace varkel_plugin_shape::factory
