/*
 * Turns JSON records into Geometry, Fill, Stroke and Shadow components and, for Fill, back into
 * JSON. Each factory splits the work: read parses a record without touching the world, store puts
 * the parsed value on an entity, and remove_from_entity takes it off if present. Missing numbers
 * fall back to defaults, whereas a shape name or colour that is read but not understood refuses
 * the record with a parse error. GeometryFactory also writes the box, clipping mark and z-index
 * that go with a shape.
 */
#include <varkel_plugin_shape_element/factory.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fmt/format.h>
#include <limits>
#include <utility>

#include <varkel_core/tagged_json.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_utils/color.hpp>

namespace varkel_plugin_shape_element::factory {
namespace {

using components::Fill;
using components::Geometry;
using components::GradientKind;
using components::ShapeColor;
using components::ShapeKind;
using components::Shadow;
using components::Stroke;
using varkel_core::component_registry::ComponentError;
using varkel_core::components::BoundingBox;
using varkel_core::components::ClipChildren;
using varkel_core::components::ZIndex;

// Matching is exact and case-sensitive, so every accepted spelling needs its own row. A name
// without a row makes read_geometry return UnknownShape.
constexpr std::pair<std::string_view, ShapeKind> kShapeNames[] = {
    {"circle", ShapeKind::Circle},
    {"rect", ShapeKind::Rect},
    {"roundedRect", ShapeKind::RoundedRect},
    {"ellipse", ShapeKind::Ellipse},
    {"document", ShapeKind::Document},
    {"arrowRight", ShapeKind::ArrowRight},
    {"arrow_right", ShapeKind::ArrowRight},
    {"arrow-right", ShapeKind::ArrowRight},
    {"arrowLeft", ShapeKind::ArrowLeft},
    {"arrow_left", ShapeKind::ArrowLeft},
    {"arrow-left", ShapeKind::ArrowLeft},
    {"arrowBoth", ShapeKind::ArrowBoth},
    {"arrow_both", ShapeKind::ArrowBoth},
    {"arrow-both", ShapeKind::ArrowBoth},
    {"doubleArrow", ShapeKind::ArrowBoth},
    {"double-arrow", ShapeKind::ArrowBoth},
    {"speechBubble", ShapeKind::SpeechBubble},
    {"speech_bubble", ShapeKind::SpeechBubble},
    {"speech-bubble", ShapeKind::SpeechBubble},
    {"callout", ShapeKind::SpeechBubble},
    {"db", ShapeKind::Db},
    {"database", ShapeKind::Db},
};

using varkel_core::tagged_json::member;
using varkel_core::tagged_json::number_or;


// Saturating, NaN to 0.
std::int32_t to_i32(const Json& value) {
  if (value.is_number_integer()) {
    // Unsigned values get their own branch because one above the int64 range would turn negative
    // when read as signed, and then clamp to the wrong end.
    if (value.is_number_unsigned()) {
      return static_cast<std::int32_t>(std::min<std::uint64_t>(value.get<std::uint64_t>(),
                                                               std::numeric_limits<std::int32_t>::max()));
    }
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value.get<std::int64_t>(),
                                                              std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
  }
  const double d = value.get<double>();
  // clamp lets NaN through, and converting NaN to an integer is undefined, so it is caught first.
  if (std::isnan(d)) return 0;
  return static_cast<std::int32_t>(std::clamp<double>(d, std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max()));
}

// "size": [w, h] wins over "width"/"height"; a missing or wrong element keeps its default.
std::array<float, 2> read_size(const Json& record, float width, float height) {
  // With defaults 100 and 100, "size": [200] gives 200 by 100, and a "height" beside it is
  // ignored. A "size" that is not an array counts as absent.
  if (const Json* size = member(record, "size"); size != nullptr && size->is_array()) {
    return {number_or(size->size() > 0 ? &(*size)[0] : nullptr, width),
            number_or(size->size() > 1 ? &(*size)[1] : nullptr, height)};
  }
  return {number_or(record, "width", width), number_or(record, "height", height)};
}

std::uint8_t byte_of(float channel) {
  const float v = channel * 255.0f;
  // Written as a negation so that NaN also lands on 0. The cast below truncates: 0.5 becomes 127.5
  // and then 127.
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? std::uint8_t{255} : static_cast<std::uint8_t>(v);
}

// The percent read from "opacity": a non-negative integer, at most 100.
float read_opacity(const Json* value) {
  // Only integers count: 40 gives 0.4 and 250 gives 1.0, while 40.0 or a string is treated like a
  // missing value and gives full opacity.
  if (value == nullptr || !value->is_number_integer()) return 1.0f;
  if (value->is_number_unsigned()) {
    return static_cast<float>(std::min<std::uint64_t>(value->get<std::uint64_t>(), 100)) / 100.0f;
  }
  const std::int64_t percent = value->get<std::int64_t>();
  // A negative percent means full opacity, not zero.
  return percent < 0 ? 1.0f : static_cast<float>(std::min<std::int64_t>(percent, 100)) / 100.0f;
}

ComponentResult fail(std::string_view what, const varkel_core::world::WorldError& error) {
  return std::unexpected(
      ComponentError::parse_error(fmt::format("Failed to insert {}: {}", what, varkel_core::world::to_string(error))));
}

// Checking first makes removal repeatable: an entity without the component is not an error. The
// result of the removal itself is dropped.
template <class T>
void remove_if_present(VoskWorld& world, EntityId entity) {
  if (world.get<T>(entity) != nullptr) (void)world.remove<T>(entity);
}

// Bridges the free read_ functions, which fail with a RecordError, to the factories, which must
// fail with a ComponentError; only the message text survives.
template <class T>
std::expected<T, ComponentError> refused_as_parse_error(std::expected<T, RecordError> value) {
  if (!value) return std::unexpected(ComponentError::parse_error(message(value.error())));
  return std::move(*value);
}

// The value is moved from whatever the caller passes, so hand over only something that may be
// consumed.
template <class T>
ComponentResult insert_named(VoskWorld& world, EntityId entity, T&& value, std::string_view what) {
  if (auto inserted = world.insert(entity, std::move(value)); !inserted) return fail(what, inserted.error());
  return {};
}

}  // namespace

std::string message(const RecordError& error) {
  if (const auto* shape = std::get_if<UnknownShape>(&error)) return fmt::format("Unknown shape type: {}", shape->name);
  // Whatever is not an UnknownShape must hold a ColorError here, since std::get throws otherwise.
  return varkel_utils::message(std::get<varkel_utils::ColorError>(error));
}

std::expected<ShapeColor, RecordError> parse_color(const Json* value) {
  // Only a missing member gives opaque white; one that is present but fails to parse is an error
  // for the caller.
  if (value == nullptr) return ShapeColor{1.0f, 1.0f, 1.0f, 1.0f};
  auto parsed = varkel_utils::parse_color(value);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return ShapeColor{(*parsed)[0], (*parsed)[1], (*parsed)[2], (*parsed)[3]};
}

std::string write_color(const ShapeColor& color) {
  std::string out = fmt::format("#{:02X}{:02X}{:02X}", unsigned{byte_of(color.r)}, unsigned{byte_of(color.g)}, unsigned{byte_of(color.b)});
  // Alpha is added only below 1, so opaque orange (1, 0.5, 0) is "#FF7F00" and at alpha 0.5 it is
  // "#FF7F007F". The negated test sends NaN this way too, as 00.
  if (!(color.a >= 1.0f)) out += fmt::format("{:02X}", unsigned{byte_of(color.a)});
  return out;
}

// Writes the keys that read_fill looks for. A fill that is neither linear nor radial needs just
// its colour.
Json fill_record(const Fill& fill) {
  Json out{{"type", components::kFillType}};
  if (fill.gradient != GradientKind::Linear && fill.gradient != GradientKind::Radial) {
    out["color"] = write_color(fill.color);
    return out;
  }
  // The start colour's alpha travels as the opacity.
  ShapeColor start = fill.color;
  // Set to 1 so that colorStart is written without alpha digits; read_fill would overwrite that
  // alpha with the opacity anyway.
  start.a = 1.0f;
  out["gradientType"] = fill.gradient == GradientKind::Linear ? "linear" : "radial";
  out["colorStart"] = write_color(start);
  out["colorEnd"] = write_color(fill.end_color);
  out["angle"] = varkel_base::json::from_f32(fill.angle);
  const float alpha = std::isnan(fill.color.a) ? 0.0f : std::clamp(fill.color.a, 0.0f, 1.0f);
  // Must be stored as an integer, because read_opacity takes a floating-point number for full
  // opacity. Rounding keeps whole percents: alpha 0.333 is written as 33 and read back as 0.33.
  out["opacity"] = static_cast<std::uint64_t>(std::round(alpha * 100.0f));
  return out;
}

std::expected<Geometry, RecordError> read_geometry(const Json& record) {
  // Stays Circle when "shape" is missing or not a string; only a string that is not in the table
  // is refused.
  ShapeKind kind = ShapeKind::Circle;
  if (const Json* shape = member(record, "shape"); shape != nullptr && shape->is_string()) {
    const auto& name = shape->get_ref<const std::string&>();
    const auto* found = std::ranges::find(kShapeNames, name, &std::pair<std::string_view, ShapeKind>::first);
    if (found == std::end(kShapeNames)) return std::unexpected(UnknownShape{name});
    kind = found->second;
  }
  switch (kind) {
    case ShapeKind::Circle: return Geometry::circle(number_or(record, "radius", 50.0f));
    case ShapeKind::Ellipse: return Geometry::ellipse(number_or(record, "rx", 50.0f), number_or(record, "ry", 30.0f));
    case ShapeKind::RoundedRect: {
      const auto [w, h] = read_size(record, 100.0f, 100.0f);
      return Geometry::sized(kind, w, h, number_or(record, "cornerRadius", 10.0f));
    }
    case ShapeKind::Document: {
      const auto [w, h] = read_size(record, 80.0f, 100.0f);
      // The fold defaults to half the shorter side, so the default 80 by 100 page gets 40.
      return Geometry::sized(kind, w, h, number_or(record, "foldSize", std::min(w, h) * 0.5f));
    }
    case ShapeKind::ArrowRight:
    case ShapeKind::ArrowLeft:
    case ShapeKind::ArrowBoth: {
      const auto [w, h] = read_size(record, 140.0f, 80.0f);
      return Geometry::sized(kind, w, h);
    }
    case ShapeKind::SpeechBubble: {
      const auto [w, h] = read_size(record, 160.0f, 100.0f);
      return Geometry::sized(kind, w, h);
    }
    case ShapeKind::Db: {
      const auto [w, h] = read_size(record, 120.0f, 80.0f);
      return Geometry::sized(kind, w, h);
    }
    default: {
      const auto [w, h] = read_size(record, 100.0f, 100.0f);
      return Geometry::sized(kind, w, h);
    }
  }
}

std::expected<Fill, RecordError> read_fill(const Json& record) {
  const Json* type = member(record, "gradientType");
  // A string "gradientType" decides which keys are read: with it "color" is ignored, without it
  // the gradient keys are.
  if (type == nullptr || !type->is_string()) {
    auto color = parse_color(member(record, "color"));
    if (!color) return std::unexpected(std::move(color.error()));
    return Fill::solid(*color);
  }
  const auto& name = type->get_ref<const std::string&>();
  auto start = parse_color(member(record, "colorStart"));
  if (!start) return std::unexpected(std::move(start.error()));
  // An unfamiliar gradient name falls back to a solid fill in the start colour, before colorEnd
  // and opacity are looked at.
  if (name != "linear" && name != "radial") return Fill::solid(*start);
  auto end = parse_color(member(record, "colorEnd"));
  if (!end) return std::unexpected(std::move(end.error()));
  // Replaces any alpha given in colorStart: "#FF000080" without an opacity ends up at alpha 1. The
  // end colour keeps its own alpha.
  start->a = read_opacity(member(record, "opacity"));
  return Fill{*start, *end, number_or(record, "angle", 0.0f),
              name == "linear" ? GradientKind::Linear : GradientKind::Radial};
}

std::expected<Stroke, RecordError> read_stroke(const Json& record) {
  auto color = parse_color(member(record, "color"));
  if (!color) return std::unexpected(std::move(color.error()));
  return Stroke{*color, number_or(record, "width", 1.0f)};
}

// The numbers default to 0, but a missing colour gives opaque white through parse_color.
std::expected<Shadow, RecordError> read_shadow(const Json& record) {
  Shadow shadow;
  shadow.offset_x = number_or(record, "offsetX", 0.0f);
  shadow.offset_y = number_or(record, "offsetY", 0.0f);
  shadow.blur_radius = number_or(record, "blurRadius", 0.0f);
  auto color = parse_color(member(record, "color"));
  if (!color) return std::unexpected(std::move(color.error()));
  shadow.color = *color;
  shadow.top_width = number_or(record, "topWidth", 0.0f);
  shadow.bottom_width = number_or(record, "bottomWidth", 0.0f);
  return shadow;
}

std::expected<GeometryRead, ComponentError> GeometryFactory::read(const Json& record) const {
  auto geometry = refused_as_parse_error(read_geometry(record));
  if (!geometry) return std::unexpected(std::move(geometry.error()));
  // "zIndex" wins over "z", and each counts only if it is a number: {"zIndex": "3", "z": 7} gives
  // 7. With neither, the shape sits at 1.
  std::int32_t z = 1;
  if (const Json* value = member(record, "zIndex"); value != nullptr && value->is_number()) {
    z = to_i32(*value);
  } else if (const Json* value2 = member(record, "z"); value2 != nullptr && value2->is_number()) {
    z = to_i32(*value2);
  }
  return GeometryRead{*geometry, z};
}

// Inserts in a fixed order and stops at the first failure; components written before that point
// stay on the entity.
ComponentResult GeometryFactory::store(VoskWorld& world, EntityId entity, GeometryRead&& read) const {
  const Geometry g = read.geometry;
  if (auto inserted = world.insert(entity, g); !inserted) return fail("geometry", inserted.error());
  // a and b are full sizes for most kinds, hence the halving, but half extents for circles and
  // ellipses. A 100 by 80 rect reaches 50 and 40 from the centre, and so does an ellipse with a =
  // 50 and b = 40.
  float hx = g.a / 2.0f, hy = g.b / 2.0f;
  if (g.kind == ShapeKind::Circle) hx = hy = g.a;
  if (g.kind == ShapeKind::Ellipse) hx = g.a, hy = g.b;
  if (auto inserted = world.insert(entity, BoundingBox{{-hx, -hy}, {hx, hy}}); !inserted) {
    return fail("bounds", inserted.error());
  }
  world.put(entity, ClipChildren{});
  const ZIndex wanted{read.z, varkel_core::components::z_index::kNormalLayer};
  // An existing ZIndex is changed in place, and only when it differs; insert serves entities that
  // have none.
  if (ZIndex* existing = world.get_mut<ZIndex>(entity); existing != nullptr) {
    if (*existing != wanted) *existing = wanted;
  } else if (auto inserted = world.insert(entity, wanted); !inserted) {
    return fail("z-index", inserted.error());
  }
  return {};
}

// Takes off just these two; the ClipChildren and ZIndex written by store stay on the entity.
ComponentResult GeometryFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  remove_if_present<Geometry>(world, entity);
  remove_if_present<BoundingBox>(world, entity);
  return {};
}

std::expected<Fill, ComponentError> FillFactory::read(const Json& record) const {
  return refused_as_parse_error(read_fill(record));
}
ComponentResult FillFactory::store(VoskWorld& world, EntityId entity, Fill&& fill) const {
  return insert_named(world, entity, std::move(fill), "fill");
}
ComponentResult FillFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  remove_if_present<Fill>(world, entity);
  return {};
}
// An entity without a Fill yields nullopt rather than an empty record.
std::optional<Json> FillFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const Fill* fill = world.get<Fill>(entity);
  if (fill == nullptr) return std::nullopt;
  return fill_record(*fill);
}

std::expected<Stroke, ComponentError> StrokeFactory::read(const Json& record) const {
  return refused_as_parse_error(read_stroke(record));
}
ComponentResult StrokeFactory::store(VoskWorld& world, EntityId entity, Stroke&& stroke) const {
  return insert_named(world, entity, std::move(stroke), "stroke");
}
ComponentResult StrokeFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  remove_if_present<Stroke>(world, entity);
  return {};
}

std::expected<Shadow, ComponentError> ShadowFactory::read(const Json& record) const {
  return refused_as_parse_error(read_shadow(record));
}
ComponentResult ShadowFactory::store(VoskWorld& world, EntityId entity, Shadow&& shadow) const {
  return insert_named(world, entity, std::move(shadow), "shadow");
}
ComponentResult ShadowFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  remove_if_present<Shadow>(world, entity);
  return {};
}

}  // namespace varkel_plugin_shape_element::factory
