/*
 * Connects frames to the editor's toolbar and to the registries of the core. Reading goes from the
 * Frame, its bounds and its title entity into JSON options. Writing goes the other way: an update
 * is parsed once into a Command, applied to each frame in the selection, and then copied into the
 * fill, the border line and the title text. The Frame holds the style values, so it has to be
 * changed before those copies are made.
 */
#include <varkel_plugin_frame/descriptor.hpp>

#include <memory>
#include <string>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_core/world_transform.hpp>
#include <varkel_plugin_frame/bounds.hpp>
#include <varkel_plugin_frame/colors.hpp>
#include <varkel_plugin_frame/factory.hpp>
#include <varkel_plugin_frame/system.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/ui_json.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>

namespace varkel_plugin_frame {
namespace {

using components::Frame;
using components::LineElementPattern;
using components::Rgba;
using varkel_base::json::from_f32;
using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::entity::EntityId;
using varkel_core::tagged_json::member;
using varkel_core::world::VoskWorld;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_text::components::TextBoxContent;

Json color_or_none(const Rgba& color, bool hidden) {
  return hidden ? Json("none") : Json(colors::rgba_to_hex(color));
}

// Yields null both when the outer object is missing or is no object and when the inner key is
// missing, so readers have one case to handle.
const Json* nested(const Json& update, std::string_view object, std::string_view key) {
  const Json* outer = member(update, object);
  return outer != nullptr && outer->is_object() ? member(*outer, key) : nullptr;
}

// The flat key wins. The nested one is consulted when the flat key gives no value, which includes
// a flat key that is present but that the reader rejects.
template <class T, class Read>
std::optional<T> flat_else_nested(const Json& update, std::string_view flat, std::string_view object,
                                  std::string_view key, Read read) {
  if (auto value = read(member(update, flat))) return value;
  return read(nested(update, object, key));
}

std::optional<float> width_of(const Json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  // Negative widths are clamped, so -3 becomes 0, which get_options later reports as a hidden
  // border.
  return std::max(static_cast<float>(value->get<double>()), 0.0f);
}

// The toolbar's command, read once for all frames it applies to.
struct Command {
  // An empty optional means that the update does not mention the value, and apply then leaves the
  // frame's value as it is.
  std::optional<Rgba> stroke, fill, title, title_fill;
  std::optional<float> stroke_width, stroke_opacity, fill_opacity, title_fill_opacity;
  std::optional<LineElementPattern> pattern;
  std::optional<std::string> notes;
  bool stroke_none = false, fill_none = false, title_fill_none = false;

  explicit Command(const Json& update) {
    stroke = flat_else_nested<Rgba>(update, "strokeColor", "stroke", "color", colors::parse_toolbar_color);
    stroke_width = flat_else_nested<float>(update, "strokeWidth", "stroke", "width", width_of);
    pattern = flat_else_nested<LineElementPattern>(update, "strokeStyle", "stroke", "style", colors::parse_line_pattern);
    stroke_opacity = flat_else_nested<float>(update, "strokeOpacity", "stroke", "opacity", colors::opacity_from_percent);
    // A nested "none" counts only when the flat key is absent. With strokeColor set to a colour
    // and stroke.color set to "none", the border therefore stays on.
    stroke_none = colors::is_none_color(member(update, "strokeColor")) ||
                  (member(update, "strokeColor") == nullptr && colors::is_none_color(nested(update, "stroke", "color")));
    fill = flat_else_nested<Rgba>(update, "fillColor", "fill", "color", colors::parse_toolbar_color);
    fill_opacity = flat_else_nested<float>(update, "fillOpacity", "fill", "opacity", colors::opacity_from_percent);
    fill_none = colors::is_none_color(member(update, "fillColor")) ||
                (member(update, "fillColor") == nullptr && colors::is_none_color(nested(update, "fill", "color")));
    // An empty string is still a string, so it clears the notes, while a missing or non-string
    // value keeps them.
    if (const Json* text = member(update, "notes"); text != nullptr && text->is_string()) notes = text->get<std::string>();
    // The title's keys have a flat form only, with no nested object to fall back on.
    title = colors::parse_toolbar_color(member(update, "titleColor"));
    title_fill = colors::parse_toolbar_color(member(update, "titleFillColor"));
    title_fill_none = colors::is_none_color(member(update, "titleFillColor"));
    title_fill_opacity = colors::opacity_from_percent(member(update, "titleFillOpacity"));
  }

  // Lets update_selection leave the title text alone, and spare it a new layout, when the command
  // is about something else.
  [[nodiscard]] bool touches_title() const { return title || title_fill || title_fill_none || title_fill_opacity; }

  void apply(Frame& frame) const {
    if (notes) frame.notes = *notes;
    colors::apply_color(frame.fill_color, fill, fill_none, fill_opacity);
    if (stroke) {
      // A new colour replaces the old alpha as well: the given opacity is used if there is one,
      // otherwise the alpha that came with the colour. The frame's previous opacity is not kept.
      frame.stroke_color = {(*stroke)[0], (*stroke)[1], (*stroke)[2], stroke_opacity.value_or((*stroke)[3])};
      // A colour without a width keeps the present width.
      if (stroke_width || stroke_none) frame.stroke_width = stroke_width.value_or(0.0f);
    } else if (stroke_none) {
      // Switching the border off clears the alpha but keeps red, green and blue, so a later
      // opacity change brings the same colour back. The width drops to 0 unless the command also
      // gives one.
      frame.stroke_color[3] = 0.0f;
      frame.stroke_width = stroke_width.value_or(0.0f);
    } else {
      // Without a colour, opacity and width are independent of each other. An opacity of 0.5 alone
      // changes just the fourth component.
      if (stroke_opacity) frame.stroke_color[3] = *stroke_opacity;
      if (stroke_width) frame.stroke_width = *stroke_width;
    }
    if (pattern) frame.stroke_pattern = *pattern;
    if (title) frame.title_color = *title;
    colors::apply_color(frame.title_fill_color, title_fill, title_fill_none, title_fill_opacity);
  }
};

// Builds the text options for a title that is being edited. The font manager is optional, and a
// result that is not a JSON object is handed back without the extra keys.
Json frame_text_options(const VoskWorld& world, EntityId title, const TextBoxContent& box) {
  const auto* fonts = world.resource<varkel_plugin_text_element::font_loading::FontManagerResource>();
  Json out = varkel_plugin_text::ui_json::build_text_ui_json(box, fonts != nullptr ? fonts->manager.get() : nullptr);
  if (!out.is_object()) return out;
  const auto synced = world.synced_of(title);
  // The synced id is preferred; a title that has none is named by its local entity id.
  out["textEntityId"] = synced ? Json(synced->value) : varkel_core::entity::to_json(title);
  out["fixedScreenSize"] = true;
  const auto placed = varkel_core::world_transform::resolve_world_transform(world, title);
  const auto* local = world.get<BoundingBox>(title);
  // The text box's local bounds are turned into a world area using position, scale and rotation.
  // If the transform cannot be resolved or the title has no bounds, the key is left out and no
  // placeholder is sent.
  if (placed && local != nullptr) {
    const BoundingBox area = local->to_world_rotated(placed->position, placed->scale, placed->rotation);
    out["textWorldBounds"] = Json{{"min", {{"x", from_f32(area.min.x)}, {"y", from_f32(area.min.y)}}},
                                  {"max", {{"x", from_f32(area.max.x)}, {"y", from_f32(area.max.y)}}}};
  }
  return out;
}

}  // namespace

bool FramePluginDescriptor::owns_entity(VoskWorld& world, EntityId entity) const {
  return world.get<Frame>(entity) != nullptr;
}

std::optional<Json> FramePluginDescriptor::get_options(VoskWorld& world, EntityId entity) const {
  const auto* frame = world.get<Frame>(entity);
  const auto* box = world.get<BoundingBox>(entity);
  // Options need the frame, its bounds and a title entity that holds text. This method does not
  // create a missing title; it reports no options instead.
  if (frame == nullptr || box == nullptr || !frame->title_entity) return std::nullopt;
  const EntityId title = *frame->title_entity;
  const auto* text = world.get<TextBoxContent>(title);
  if (text == nullptr) return std::nullopt;

  // Written as a negated comparison so that a NaN alpha also counts as hidden, which `<= 0` would
  // not do.
  const bool no_fill = !(frame->fill_color[3] > 0.0f);
  // Either a transparent colour or a zero width hides the border. A width of 2 with alpha 0 is
  // shown as "none", yet strokeWidth still reports 2.
  const bool no_stroke = !(frame->stroke_color[3] > 0.0f) || !(frame->stroke_width > 0.0f);
  const int fill_opacity = colors::alpha_to_percent(frame->fill_color[3]);
  const int stroke_opacity = colors::alpha_to_percent(frame->stroke_color[3]);
  const std::string_view style = colors::pattern_to_str(frame->stroke_pattern);
  Json own{{"title", frame->title},
           {"notes", frame->notes},
           {"width", from_f32(box->max.x - box->min.x)},
           {"height", from_f32(box->max.y - box->min.y)},
           {"fillColor", color_or_none(frame->fill_color, no_fill)},
           {"fillOpacity", fill_opacity},
           {"strokeColor", color_or_none(frame->stroke_color, no_stroke)},
           {"strokeOpacity", stroke_opacity},
           {"strokeWidth", from_f32(frame->stroke_width)},
           {"strokeStyle", style}};
  // Repeats the fill and border values under the shape section, taken from the same locals as
  // above so that the two sections agree. The title colours appear in this section alone.
  Json shape{{"fillColor", color_or_none(frame->fill_color, no_fill)},
             {"fillOpacity", fill_opacity},
             {"fillType", "solid"},
             {"strokeColor", color_or_none(frame->stroke_color, no_stroke)},
             {"strokeOpacity", stroke_opacity},
             {"strokeWidth", from_f32(frame->stroke_width)},
             {"strokeStyle", style},
             {"isFrame", true},
             {"titleColor", colors::rgba_to_hex(frame->title_color)},
             {"titleFillColor", color_or_none(frame->title_fill_color, !(frame->title_fill_color[3] > 0.0f))},
             {"titleFillOpacity", colors::alpha_to_percent(frame->title_fill_color[3])}};
  // Outside editing, the title's id is enough. During editing, the id moves into the frameText
  // section together with the full text options.
  if (!text->isEditing) {
    own["titleTextEntityId"] = title.to_bits();
    return Json{{"frame", std::move(own)}, {"shape", std::move(shape)}};
  }
  return Json{{"frame", std::move(own)}, {"shape", std::move(shape)}, {"frameText", frame_text_options(world, title, *text)}};
}

// An entity without a Frame gets an empty set. A frame also counts as a shape, in line with the
// shape section in its options.
Capabilities FramePluginDescriptor::get_capabilities(VoskWorld& world, EntityId entity) const {
  if (world.get<Frame>(entity) == nullptr) return {};
  return {Capability::Frame, Capability::Shape};
}

void FramePluginDescriptor::register_components(varkel_core::component_registry::ComponentRegistry& registry) const {
  registry.register_factory(std::make_unique<factory::FrameComponentFactory>());
}

void FramePluginDescriptor::register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& registry) const {
  // Uses the same test as owns_entity, so the frame's own bounds provider is chosen for the
  // entities that this plugin owns.
  registry.register_matcher([](const VoskWorld& world, EntityId entity) { return world.get<Frame>(entity) != nullptr; },
                            std::make_shared<const bounds::FrameBoundsProvider>());
}

void FramePluginDescriptor::update_selection(VoskWorld& world, Entities entities, const Json& update) const {
  // Parsed before the loop, so a selection of many frames reads the JSON once.
  const Command command(update);
  for (const EntityId entity : entities) {
    auto* found = world.get_mut<Frame>(entity);
    // A selection may mix element kinds; those that are not frames are passed over.
    if (found == nullptr) continue;
    command.apply(*found);
    // Works on a copy from here on, because the writes to the world below may move component
    // storage and leave `found` dangling. `fill` refers into this copy for the same reason.
    const Frame frame = *found;
    const Rgba& fill = frame.fill_color;
    // Replaces the whole fill component, so a gradient on the entity gives way to the frame's
    // solid colour.
    world.put(entity, varkel_plugin_shape_element::components::Fill::solid({fill[0], fill[1], fill[2], fill[3]}));
    world.dirty.mark_component_changed<varkel_plugin_shape_element::components::Fill>(entity);
    if (const auto* box = world.get<BoundingBox>(entity)) {
      // The border is rebuilt from the current bounds, not from the size preset. Bounds from -200
      // to 200 give a width of 400.
      system::update_frame_stroke(world, entity, frame.stroke_color, frame.stroke_pattern, box->max.x - box->min.x,
                                  box->max.y - box->min.y, frame.stroke_width);
      world.dirty.mark_component_changed<PolylineGeometry>(entity);
    }
    if (frame.title_entity && command.touches_title()) {
      if (auto* text = world.get_mut<TextBoxContent>(*frame.title_entity)) {
        // The title's colours are passed from the already updated frame, so a command that sets
        // just one of them keeps the other.
        factory::style_title_text(*text, frame.title_color, frame.title_fill_color);
      }
      world.dirty.mark_component_changed<TextBoxContent>(*frame.title_entity);
    }
    // Marked even if no value differed, since apply does not report whether it changed anything.
    world.dirty.mark_component_changed<Frame>(entity);
  }
}

}  // namespace varkel_plugin_frame
