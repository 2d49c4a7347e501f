/*
 * Connects shapes to the editor: it reports a shape's options and capabilities, registers its
 * factories and bounds providers, and applies toolbar changes to a selection. A toolbar payload is
 * parsed once into optional values, then applied to each unlocked shape, fill before stroke, where
 * an empty value means the stored setting stays. A stroke change also rebuilds the outline when
 * needed, syncs the cylinder rings and resets the bounding box, all from the shape's geometry,
 * which is itself not altered here.
 */
#include <varkel_plugin_shape/descriptor.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_line_element/curve.hpp>
#include <varkel_plugin_shape/bounds.hpp>
#include <varkel_plugin_shape/db_rings.hpp>
#include <varkel_plugin_shape/factory.hpp>
#include <varkel_plugin_shape/inline_text.hpp>
#include <varkel_plugin_shape/outline.hpp>
#include <varkel_plugin_text/color.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/ui_json.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>

namespace varkel_plugin_shape {
namespace {

using varkel_base::json::from_f32;
using varkel_core::Vec2;
using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::components::EntityType;
using varkel_core::components::LocalZ;
using varkel_core::components::Locked;
using varkel_core::components::SuppressInlineText;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_plugin_line_element::components::LineElementNoSelection;
using varkel_plugin_line_element::components::LineElementPattern;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_shape_element::components::DbStrokeStyle;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::GradientKind;
using varkel_plugin_shape_element::components::ShapeColor;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_text::components::TextBoxContent;

constexpr float kDefaultStrokeWidth = 2.0f;

// The suppressor wins: a shape that has both it and a text box reports no text.
bool shows_inline_text(const VoskWorld& world, EntityId entity) {
  return world.get<SuppressInlineText>(entity) == nullptr && world.get<TextBoxContent>(entity) != nullptr;
}

// Options never carry alpha digits: opacity is reported on its own.
std::string opaque_hex(float r, float g, float b) { return factory::shape_color_to_hex({r, g, b, 1.0f}); }

// Whole percent, rounded to nearest, so an alpha of 0.333 reads as 33; values outside 0 to 1 are
// clamped first.
Json percent(float alpha) { return static_cast<std::int64_t>(std::round(std::clamp(alpha, 0.0f, 1.0f) * 100.0f)); }

Json shape_options(const VoskWorld& world, EntityId entity, const Geometry& geometry) {
  Json out{{"kind", factory::shape_kind_name(geometry.kind)}};
  if (const auto* fill = world.get<Fill>(entity)) {
    out["fillColor"] = opaque_hex(fill->color.r, fill->color.g, fill->color.b);
    out["fillOpacity"] = percent(fill->color.a);
    out["fillType"] = fill->gradient == GradientKind::Linear   ? "linear"
                      : fill->gradient == GradientKind::Radial ? "radial"
                                                               : "solid";
    // The end colour and angle are reported only for a gradient, although a solid fill may still
    // hold values for them.
    if (fill->gradient != GradientKind::None) {
      out["fillColorEnd"] = opaque_hex(fill->end_color.r, fill->end_color.g, fill->end_color.b);
      out["fillAngle"] = from_f32(fill->angle);
    }
  } else {
    out["fillColor"] = "none";
    out["fillOpacity"] = 0;
    out["fillType"] = "solid";
  }
  if (const auto* stroke = world.get<PolylineGeometry>(entity)) {
    const float width = std::max(stroke->thickness, 0.0f);
    const auto& c = stroke->color;
    // An outline with no width or no alpha reads as "none", while its opacity and width are still
    // reported from the record. hide_stroke leaves an outline in just this state.
    out["strokeColor"] = width == 0.0f || std::clamp(c[3], 0.0f, 1.0f) <= 0.0f ? std::string("none")
                                                                               : opaque_hex(c[0], c[1], c[2]);
    out["strokeOpacity"] = percent(c[3]);
    out["strokeWidth"] = from_f32(width);
    out["strokeStyle"] = factory::pattern_name(stroke->pattern);
  } else {
    out["strokeColor"] = "none";
    out["strokeOpacity"] = 0;
    out["strokeWidth"] = 0;
    out["strokeStyle"] = "solid";
  }
  return out;
}

// The text module's own payload, without "contentTop" and with the text area in world units added
// when the entity has a transform. The area takes position and scale into account but not
// rotation.
Json text_options(const VoskWorld& world, EntityId entity, const TextBoxContent& box) {
  const auto* fonts = world.resource<varkel_plugin_text_element::font_loading::FontManagerResource>();
  Json out = varkel_plugin_text::ui_json::build_text_ui_json(box, fonts != nullptr ? fonts->manager.get() : nullptr);
  if (out.is_object()) out.erase("contentTop");
  if (const auto* transform = world.get<Transform>(entity)) {
    const auto [cx, cy] = box.contentOffset;
    const float hw = box.width / 2.0f;
    // Without a height the box is treated as square. A width of 80, a height of 40 and an offset
    // of (0, 10) give the local area (-40, -10) to (40, 30).
    const float hh = box.height.value_or(box.width) / 2.0f;
    const BoundingBox area = BoundingBox{{cx - hw, cy - hh}, {cx + hw, cy + hh}}.to_world(transform->position,
                                                                                          transform->scale);
    out["textWorldBounds"] = Json{{"min", {{"x", from_f32(area.min.x)}, {"y", from_f32(area.min.y)}}},
                                  {"max", {{"x", from_f32(area.max.x)}, {"y", from_f32(area.max.y)}}}};
  }
  return out;
}

// ---- the toolbar's payload, read once ----

const Json* member(const Json& object, std::string_view key) {
  // Answering null for anything but an object lets a nested lookup run on any payload: when "fill"
  // holds a string, its "color" is simply absent.
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> string_at(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<float> number_at(const Json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<float>();
}

// A percentage must be a non-negative integer; above 100 counts as 100.
std::optional<float> alpha_at(const Json* value) {
  const auto percent = varkel_core::tagged_json::count(value);
  if (!percent) return std::nullopt;
  // 45 becomes 0.45 and 250 becomes 1.
  return std::min(static_cast<float>(*percent) / 100.0f, 1.0f);
}

// The flat key, else the nested one; a value of the wrong type counts as absent, so a nested
// value of the right type then applies.
template <class Value>
std::optional<Value> flat_or_nested(const Json& payload, std::string_view flat, std::string_view group,
                                    std::string_view key, std::optional<Value> (*read)(const Json*)) {
  if (auto value = read(member(payload, flat))) return value;
  if (const Json* nested = member(payload, group)) return read(member(*nested, key));
  return std::nullopt;
}

// The values are copied out of the JSON, and one Payload serves the whole selection. Each reader
// drops a value of the wrong type, so a field that is set has the right type, though a colour may
// still be unreadable as one.
struct Payload {
  std::optional<std::string> fill_color, fill_type, fill_color_end, stroke_color, stroke_style;
  std::optional<float> fill_alpha, fill_angle, stroke_width, stroke_alpha;

  explicit Payload(const Json& p)
      : fill_color(flat_or_nested(p, "fillColor", "fill", "color", string_at)),
        fill_type(string_at(member(p, "fillType"))),
        fill_color_end(string_at(member(p, "fillColorEnd"))),
        stroke_color(flat_or_nested(p, "strokeColor", "stroke", "color", string_at)),
        stroke_style(flat_or_nested(p, "strokeStyle", "stroke", "style", string_at)),
        fill_alpha(flat_or_nested(p, "fillOpacity", "fill", "opacity", alpha_at)),
        fill_angle(number_at(member(p, "fillAngle"))),
        stroke_width(flat_or_nested(p, "strokeWidth", "stroke", "width", number_at)),
        stroke_alpha(flat_or_nested(p, "strokeOpacity", "stroke", "opacity", alpha_at)) {}

  // Presence is what counts here, not whether the text can be read as a colour or a type.
  [[nodiscard]] bool changes_fill() const {
    return fill_color || fill_alpha || fill_type || fill_color_end || fill_angle;
  }
  [[nodiscard]] bool changes_stroke() const { return stroke_color || stroke_width || stroke_style || stroke_alpha; }
};

// Edits start from the stored fill, or from solid white when there is none, so a payload with only
// an opacity or only a type leaves the other settings in place.
void apply_fill(VoskWorld& world, EntityId entity, const Payload& payload) {
  // "none" beats every other fill setting in the same payload. An absent colour does not compare
  // equal to it, so it falls through.
  if (payload.fill_color == "none") {
    (void)world.remove<Fill>(entity);
    return;
  }
  const auto* current = world.get<Fill>(entity);
  Fill fill = current != nullptr ? *current : Fill::solid(ShapeColor::from_rgb_hex(0xFFFFFF));
  // Shared by the two cases that end in a gradient. An unreadable end colour keeps the one already
  // there.
  const auto end_and_angle = [&] {
    if (payload.fill_color_end) {
      if (const auto end = parse_hex_color(*payload.fill_color_end)) fill.end_color = *end;
    }
    if (payload.fill_angle) fill.angle = *payload.fill_angle;
  };
  if (payload.fill_type == "linear" || payload.fill_type == "radial") {
    // A solid fill turning into a gradient starts from a black end colour and angle 0, and the
    // payload's values then go on top. Switching between linear and radial skips this and so keeps
    // the end colour and angle.
    if (fill.gradient == GradientKind::None) {
      fill.end_color = ShapeColor::from_rgb_hex(0x000000);
      fill.angle = 0.0f;
    }
    fill.gradient = payload.fill_type == "linear" ? GradientKind::Linear : GradientKind::Radial;
    // Any type other than "linear" or "radial" makes the fill solid, and an end colour or angle
    // sent along with it is not applied.
    end_and_angle();
  } else if (payload.fill_type) {
    fill.gradient = GradientKind::None;
  } else if (fill.gradient != GradientKind::None) {
    // With no type in the payload, the end colour and angle are taken only if the fill is a
    // gradient already; they don't turn a solid fill into one.
    end_and_angle();
  }
  if (payload.fill_color) {
    if (const auto color = parse_hex_color(*payload.fill_color)) {
      // A new colour replaces the alpha too: the payload's opacity if sent, else the colour's own,
      // which is 1 for six digits. A half-transparent fill given just "FF0000" becomes opaque.
      fill.color = {color->r, color->g, color->b, payload.fill_alpha.value_or(color->a)};
    }
  } else if (payload.fill_alpha) {
    fill.color.a = *payload.fill_alpha;
  }
  world.put(entity, fill);
  world.dirty.mark_component_changed<Fill>(entity);
}

// The points, joints and pattern stay in the record, so a colour sent later can show the outline
// again. The zero width and alpha are what apply_stroke looks for to fall back to its defaults.
void hide_stroke(VoskWorld& world, EntityId entity, const Geometry& geometry) {
  if (const auto* current = world.get<PolylineGeometry>(entity)) {
    PolylineGeometry stroke = *current;
    stroke.color[3] = 0.0f;
    stroke.thickness = 0.0f;
    stroke.dash_length = 0.0f;
    world.put(entity, std::move(stroke));
    world.dirty.mark_component_changed<PolylineGeometry>(entity);
  }
  if (geometry.kind != ShapeKind::Db) return;
  db_rings::remove_db_top_ring_children(world, entity);
  // Style 3 is written only here, for a hidden outline; apply_stroke writes 0 for solid, 1 for
  // dashed and 2 for dotted.
  world.put(entity, DbStrokeStyle{3, 0.0f});
  world.dirty.mark_component_changed<DbStrokeStyle>(entity);
}

// Answers false when the shape was left without outline points.
bool apply_stroke(VoskWorld& world, EntityId entity, const Geometry& geometry, const Payload& payload) {
  // "none" beats a width, style or opacity sent with it, and counts as success, so the caller
  // still resets the bounding box.
  if (payload.stroke_color == "none") {
    hide_stroke(world, entity, geometry);
    return true;
  }
  const auto* transform = world.get<Transform>(entity);
  const Vec2 scale = transform != nullptr ? transform->scale : Vec2{1.0f, 1.0f};
  const auto* current = world.get<PolylineGeometry>(entity);
  const bool had_outline = current != nullptr;
  // All edits are made on this local copy, which goes into the world at the end; a failure to
  // build an outline therefore leaves the entity untouched.
  PolylineGeometry stroke;
  if (had_outline) {
    stroke = *current;
  } else {
    // A first outline is inset by half its width on both axes, without regard to the scale. It is
    // regenerated further down with the scale, so these points mainly settle whether the shape has
    // an outline at all.
    const float inset = payload.stroke_width.value_or(kDefaultStrokeWidth) / 2.0f;
    auto data = outline::generate_stroke_data_inner(geometry, inset, inset);
    if (data.points.empty()) return false;
    stroke.points = std::move(data.points);
    stroke.handles = std::move(data.handles);
    stroke.joint_rounded = data.rounded;
    stroke.thickness = payload.stroke_width.value_or(kDefaultStrokeWidth);
    stroke.closed = true;
  }
  stroke.shape_outline = true;
  // Taken before the payload is applied, since the later test for a rebuild needs the old values.
  const float previous_thickness = stroke.thickness;
  const LineElementPattern previous_pattern = stroke.pattern;

  // A width that is sent wins, even 0 together with a colour; negative widths become 0. The
  // default is for payloads that name a colour but no width.
  if (payload.stroke_width) {
    stroke.thickness = std::max(*payload.stroke_width, 0.0f);
  } else if (stroke.thickness <= 0.0f && payload.stroke_color) {
    // A colour given to a hidden outline shows it again at the default width.
    stroke.thickness = kDefaultStrokeWidth;
  }
  if (payload.stroke_style) {
    // Wrapped in JSON because parse_pattern reads a JSON value.
    const Json style(*payload.stroke_style);
    stroke.pattern = factory::parse_pattern(&style);
  }
  if (payload.stroke_color) {
    if (const auto color = parse_hex_color(*payload.stroke_color)) {
      // The opacity sent comes first, then the present alpha if it is above zero, then 1, so a
      // colour alone brings back a hidden outline at full opacity. Unlike for the fill, alpha
      // digits in the colour text are not used.
      const float alpha = payload.stroke_alpha.value_or(stroke.color[3] > 0.0f ? stroke.color[3] : 1.0f);
      stroke.color = {color->r, color->g, color->b, alpha};
    }
  } else if (payload.stroke_alpha) {
    stroke.color[3] = *payload.stroke_alpha;
  }

  const LineElementPattern p = stroke.pattern;
  const float t = stroke.thickness;
  const auto [w, h] = geometry.bounds();
  // The size the present points should have if they still fit the geometry. For a solid line with
  // w = 100 and t = 4 this is 104 with a tolerance of 4, so widths from 100 to 108 pass. Other
  // patterns are held to the inset size within half a unit.
  Vec2 expected{w + t, h + t};
  float tolerance = t;
  if (p != LineElementPattern::Solid) {
    const Vec2 inset = outline::stroke_inset_vec(p, t, scale.x, scale.y);
    expected = {w - 2.0f * inset.x, h - 2.0f * inset.y};
    tolerance = 0.5f;
  }
  const Vec2 size = varkel_plugin_line_element::curve::bounds(stroke).size();
  // Points are rebuilt for a new outline, a changed width or pattern, or a size that no longer
  // fits. A change of colour or opacity alone on a fitting outline keeps the points as they are.
  if (std::fabs(size.x - expected.x) > tolerance || !had_outline ||
      std::fabs(t - previous_thickness) > std::numeric_limits<float>::epsilon() || p != previous_pattern ||
      std::fabs(size.y - expected.y) > tolerance) {
    (void)outline::regenerate_stroke(stroke, geometry, scale.x, scale.y);
  }
  // Dashes grow with the line: at a width of 2, dotted gives 6, dashed 24 and solid 0. This has to
  // follow the width and pattern edits above.
  stroke.dash_length = p == LineElementPattern::Dotted ? 3.0f * t : p == LineElementPattern::Dashed ? 12.0f * t : 0.0f;

  // The rings copy their paint from the edited stroke, so they are synced from the local copy
  // before it is moved into the world. A stroke left with no width or alpha removes them.
  db_rings::sync_db_top_ring_children(world, entity, geometry, &stroke, scale.x, scale.y);
  if (geometry.kind == ShapeKind::Db) {
    const std::uint32_t style = p == LineElementPattern::Dashed ? 1 : p == LineElementPattern::Dotted ? 2 : 0;
    world.put(entity, DbStrokeStyle{style, std::max(stroke.dash_length, 0.0f)});
    world.dirty.mark_component_changed<DbStrokeStyle>(entity);
  }
  world.put(entity, std::move(stroke));
  world.put(entity, LocalZ{1});
  world.put(entity, LineElementNoSelection{});
  world.dirty.mark_component_changed<PolylineGeometry>(entity);
  return true;
}

}  // namespace

// "none" in any letter case and unreadable text both give no colour, and the caller can't tell
// them apart. That is why apply_fill and apply_stroke test for "none" before they parse.
std::optional<ShapeColor> parse_hex_color(std::string_view text) {
  const bool none = text.size() == 4 && std::ranges::equal(text, std::string_view("none"), [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) == b;
                    });
  if (none) return std::nullopt;
  const auto number = varkel_plugin_text::color::read_hex_number(text);
  if (!number) return std::nullopt;
  const auto byte = [value = number->value](int shift) { return varkel_plugin_text::color::channel(value, shift); };
  // Past six digits the number is read as RRGGBBAA, leading zeros included.
  if (number->digits <= 6) return ShapeColor{byte(16), byte(8), byte(0), 1.0f};
  // "FF800080" is red FF, green 80, blue 00, alpha 80. With seven digits the places shift:
  // "0FF8000" gives red 00, green FF, blue 80, alpha 00.
  return ShapeColor{byte(24), byte(16), byte(8), byte(0)};
}

// One clock for the whole program, made on first use, so the reference stays valid for descriptors
// that keep it.
const varkel_base::clock::Clock& ShapePluginDescriptor::steady_clock() {
  static const varkel_base::clock::SteadyClock clock;
  return clock;
}

// Owning an entity takes only a geometry, whereas get_capabilities also asks for the type "shape".
// A layout with a geometry is thus owned and has options, but gets no capabilities.
bool ShapePluginDescriptor::owns_entity(VoskWorld& world, EntityId entity) const {
  return world.get<Geometry>(entity) != nullptr;
}

std::optional<Json> ShapePluginDescriptor::get_options(VoskWorld& world, EntityId entity) const {
  const auto* geometry = world.get<Geometry>(entity);
  if (geometry == nullptr) return std::nullopt;
  Json options{{"shape", shape_options(world, entity, *geometry)}};
  if (shows_inline_text(world, entity)) options["text"] = text_options(world, entity, *world.get<TextBoxContent>(entity));
  return options;
}

Capabilities ShapePluginDescriptor::get_capabilities(VoskWorld& world, EntityId entity) const {
  if (world.get<Geometry>(entity) == nullptr) return {};
  if (const auto* type = world.get<EntityType>(entity); type == nullptr || type->kind != "shape") return {};
  Capabilities capabilities{Capability::Shape};
  if (shows_inline_text(world, entity)) capabilities.insert(Capability::Text);
  return capabilities;
}

void ShapePluginDescriptor::register_components(varkel_core::component_registry::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<inline_text::ShapeInlineTextSuppressorFactory>());
  components.register_factory(std::make_unique<factory::ShapeFactory>());
}

void ShapePluginDescriptor::register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& registry) const {
  // Each registration goes to the front: the shapes with text end up first.
  registry.register_matcher(
      [](const VoskWorld& world, EntityId entity) {
        // The two matchers exclude each other through the suppressor. A shape with neither a
        // suppressor nor a text box matches neither of them.
        return world.get<Geometry>(entity) != nullptr && world.get<SuppressInlineText>(entity) != nullptr;
      },
      std::make_shared<const bounds::ShapeNoTextBoundsProvider>());
  registry.register_matcher(
      [](const VoskWorld& world, EntityId entity) {
        return world.get<Geometry>(entity) != nullptr && shows_inline_text(world, entity);
      },
      std::make_shared<const bounds::ShapeWithTextBoundsProvider>(clock_));
}

void ShapePluginDescriptor::update_selection(VoskWorld& world, Entities entities, const Json& update) const {
  const Payload payload(update);
  const bool fill = payload.changes_fill(), stroke = payload.changes_stroke();
  // A payload with no fill or stroke key leaves before any entity is touched, so updates meant for
  // others mark nothing as changed.
  if (!fill && !stroke) return;
  for (const EntityId entity : entities) {
    if (world.get<Locked>(entity) != nullptr) continue;
    const auto* found = world.get<Geometry>(entity);
    if (found == nullptr) continue;
    // A copy, because the fill and stroke steps put components and spawn or despawn rings while
    // the geometry is still needed.
    const Geometry geometry = *found;
    if (fill) apply_fill(world, entity, payload);
    // The box is reset only after a stroke change that succeeded; a change of fill alone can't
    // affect the size.
    if (!stroke || !apply_stroke(world, entity, geometry, payload)) continue;
    const auto [w, h] = geometry.bounds();
    // Centred on the local origin and without the stroke's width, as set_shape_geometry_size in
    // the bounds code also does it.
    world.put(entity, BoundingBox{{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}});
    world.dirty.mark_component_changed<BoundingBox>(entity);
  }
}

}  // namespace varkel_plugin_shape
