/*
 * Creates, updates and serializes frames from JSON records and keeps each frame in step with its
 * title. A frame is one entity with bounds, rectangle geometry, fill and border line, plus a
 * separate text entity for the title. The two point at each other, through title_entity on the
 * Frame and FrameTitleLink on the title, and both directions must agree for the title to count as
 * valid. Records flow into the Frame first and from there into the drawn components. Text typed
 * into the title flows back through the two linked-child methods.
 */
#include <varkel_plugin_frame/factory.hpp>

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include <varkel_base/try.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_plugin_frame/colors.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_frame::factory {
namespace {

using components::FrameContent;
using components::FrameSize;
using components::FrameTitleLink;
using components::LineElementPattern;
using varkel_base::json::from_f32;
using varkel_core::component_registry::ComponentError;
using varkel_core::components::BoundingBox;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::FixedScreenSize;
using varkel_core::components::Follower;
using varkel_core::components::LocalZ;
using varkel_core::components::NoRotation;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::tagged_json::member;
using varkel_plugin_line_element::binding::LineBinding;
using varkel_plugin_line_element::components::LineElementNoSelection;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::GradientKind;
using varkel_plugin_shape_element::components::ShapeColor;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_text::components::TextBoxLinks;
namespace text_box = varkel_plugin_text::text_box;
namespace z_index = varkel_core::components::z_index;

// Used when a record gives no size. In add_to_entity a named preset takes precedence over these
// values.
constexpr float kDefaultWidth = 400.0f;
constexpr float kDefaultHeight = 300.0f;
// The title's z is one above the frame's, and the frame is also put on the back layer while the
// title goes on the normal one.
constexpr std::int32_t kFrameZ = -1000;
constexpr std::int32_t kTitleZ = -999;

ComponentError frame_error(std::string text) { return ComponentError::parse_error(std::move(text)); }

// Turns a failed insert into a ComponentError that names the component in `what`, so the caller
// can tell which of the many inserts went wrong.
template <class T>
ComponentResult insert_or(VoskWorld& world, EntityId entity, T value, std::string_view what) {
  if (auto inserted = world.insert(entity, std::move(value)); !inserted) {
    return std::unexpected(
        frame_error(fmt::format("Failed to insert {}: {}", what, varkel_core::world::to_string(inserted.error()))));
  }
  return {};
}

// A number written as a string, such as "400", counts as absent, so the caller's default applies.
std::optional<float> number(const Json& record, std::string_view key) {
  const Json* value = member(record, key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return static_cast<float>(value->get<double>());
}

// The fallback covers a missing key and a value of another type. An empty string in the record is
// kept as given.
std::string text_or(const Json& record, std::string_view key, std::string_view fallback) {
  const Json* value = member(record, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string(fallback);
}

// The style keys of a record, each as given or absent.
struct StyleKeys {
  std::optional<Rgba> fill, stroke, title, title_fill;
  bool fill_none = false, stroke_none = false, title_fill_none = false;
  std::optional<float> fill_opacity, stroke_opacity, title_fill_opacity, stroke_width;
  std::optional<LineElementPattern> pattern;
};

StyleKeys read_style(const Json& record) {
  StyleKeys keys;
  keys.fill = colors::parse_hex_color(member(record, "fillColor"));
  keys.stroke = colors::parse_hex_color(member(record, "strokeColor"));
  keys.title = colors::parse_hex_color(member(record, "titleColor"));
  keys.title_fill = colors::parse_hex_color(member(record, "titleFillColor"));
  keys.fill_none = colors::is_none_color(member(record, "fillColor"));
  keys.stroke_none = colors::is_none_color(member(record, "strokeColor"));
  keys.title_fill_none = colors::is_none_color(member(record, "titleFillColor"));
  keys.fill_opacity = colors::opacity_from_percent(member(record, "fillOpacity"));
  keys.stroke_opacity = colors::opacity_from_percent(member(record, "strokeOpacity"));
  keys.title_fill_opacity = colors::opacity_from_percent(member(record, "titleFillOpacity"));
  // A negative width is read as 0, so -2 in a record gives a border of no thickness.
  if (const auto width = number(record, "strokeWidth")) keys.stroke_width = std::max(*width, 0.0f);
  keys.pattern = colors::parse_line_pattern(member(record, "strokeStyle"));
  return keys;
}

// Keys that are missing leave the frame's values, and a border without a given width keeps its
// width unless it is switched off.
void apply_style(Frame& frame, const StyleKeys& keys) {
  colors::apply_color(frame.fill_color, keys.fill, keys.fill_none, keys.fill_opacity);
  colors::apply_color(frame.stroke_color, keys.stroke, keys.stroke_none, keys.stroke_opacity);
  colors::apply_color(frame.title_fill_color, keys.title_fill, keys.title_fill_none, keys.title_fill_opacity);
  // For a frame with width 3, a record without strokeWidth keeps 3, while strokeColor "none" makes
  // it 0. A width in the record wins in both cases.
  frame.stroke_width = keys.stroke_width.value_or(keys.stroke_none ? 0.0f : frame.stroke_width);
  if (keys.title) frame.title_color = *keys.title;
  if (keys.pattern) frame.stroke_pattern = *keys.pattern;
}

ShapeColor shape_color(const Rgba& c) { return {c[0], c[1], c[2], c[3]}; }
Rgba rgba(const ShapeColor& c) { return {c.r, c.g, c.b, c.a}; }

// The box lies around the entity's origin, so the transform's position is the frame's centre. A
// size of 400 x 300 gives corners (-200, -150) and (200, 150).
BoundingBox centred_box(float w, float h) { return {{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}}; }

// Copies the frame's style into the line without touching its points, so new borders and existing
// ones share it. The dash length is derived from pattern and width and has to be computed again
// whenever either changes.
void style_border(PolylineGeometry& line, const Frame& frame) {
  line.color = frame.stroke_color;
  line.thickness = frame.stroke_width;
  line.pattern = frame.stroke_pattern;
  line.dash_length = varkel_plugin_line_element::components::dash_length_for(frame.stroke_pattern, frame.stroke_width);
}

// Builds a complete border for a new frame. set_on_entity does not call this; it changes the
// points and style of the line already there, which keeps the two flags set here.
PolylineGeometry border(const Frame& frame, float w, float h) {
  PolylineGeometry line;
  line.points = components::rect_stroke_points(w, h);
  line.closed = true;
  line.shape_outline = true;
  style_border(line, frame);
  return line;
}

// Makes a single line of text in a strip as wide as the frame. Text that does not fit is clipped,
// so a long title cannot enlarge the strip.
TextBoxContent title_text_box(std::string_view title, const Rgba& color, float width, const Rgba& fill) {
  TextBoxContent box(width);
  box.content = text_box::RichContent::from_plain(title);
  box.fontId = std::string(varkel_plugin_text::components::kDefaultFontId);
  // Base, minimum and maximum are all the same value, which leaves no room for the font size to be
  // fitted to the box.
  box.fontSize = kTitleFontSize;
  box.baseFontSize = kTitleFontSize;
  box.minFontSize = kTitleFontSize;
  box.maxFontSize = kTitleFontSize;
  box.height = kTitleStrip;
  box.padding = 4.0f;
  box.alignment = text_box::TextAlignment::Left;
  box.verticalAlign = text_box::VerticalAlign::Bottom;
  box.resizeMode = text_box::TextResizeMode::FixedFont;
  box.singleLine = true;
  box.overflowClip = true;
  // Has to come after the content is set, since the background colour is attached to the range of
  // text present at that moment.
  style_title_text(box, color, fill);
  return box;
}

Json color_or_none(const Rgba& color, bool hidden) {
  return hidden ? Json("none") : Json(colors::rgba_to_hex(color));
}

}  // namespace

// Must be called again after the content has been replaced, because fresh plain content carries no
// background colour. It serves new titles, record updates and toolbar commands alike.
void style_title_text(TextBoxContent& box, const Rgba& title_color, const Rgba& title_fill_color) {
  box.color = title_color;
  const std::size_t length = box.content.to_plain_text().size();
  // A title fill with alpha 0 passes no colour, which removes a background set earlier instead of
  // painting a transparent one.
  box.content.set_bg_color_in_range(0, length, title_fill_color[3] > 0.0f ? std::optional<Rgba>(title_fill_color)
                                                                           : std::nullopt);
  // The colour belongs behind the letters, not across the whole strip, so the box's own fill is
  // cleared.
  box.fillColor.reset();
  box.needsLayout = true;
}

// Creates the title but does not write its id into the Frame. The caller must store the returned
// id in title_entity, otherwise the next validity check finds no title and another one is spawned.
EntityId spawn_title_entity(VoskWorld& world, EntityId frame, std::string_view title, const Rgba& title_color,
                            float width, float height, const Rgba& title_fill_color) {
  Transform placed;
  // Relative to the frame's centre. For 400 x 300 the strip starts at x = -200 and at y = -150
  // less the strip height. Because its own box runs from 0 to the strip height, it ends exactly at
  // the frame's edge at y = -150.
  placed.position = {-width / 2.0f, -height / 2.0f - kTitleStrip};
  const EntityId entity = world.spawn(
      std::move(placed), BoundingBox{{0.0f, 0.0f}, {width, kTitleStrip}},
      title_text_box(title, title_color, width, title_fill_color), TextBoxLinks{}, FrameTitleLink{frame},
      FixedScreenSize{}, Parent{frame}, NoRotation{}, ZIndex{kTitleZ, z_index::kNormalLayer});
  world.dirty.mark_created_unindexed(entity);
  return entity;
}

// Checks the link from the title's side. A stored id may refer to an entity that is gone or to the
// title of another frame; in the second case the link names that other frame and the candidate is
// refused.
bool frame_title_is_valid(const VoskWorld& world, EntityId frame, EntityId candidate) {
  if (!world.contains(candidate)) return false;
  const auto* link = world.get<FrameTitleLink>(candidate);
  return link != nullptr && link->frame == frame && world.get<TextBoxContent>(candidate) != nullptr;
}

// Can be called repeatedly: a valid title is returned untouched and a new one is made only when it
// is missing or invalid. Without a Frame or bounds there is nothing to build from, and the result
// is empty.
std::optional<EntityId> ensure_title_entity(VoskWorld& world, EntityId frame) {
  const auto* current = world.get<Frame>(frame);
  const auto* box = world.get<BoundingBox>(frame);
  if (current == nullptr || box == nullptr) return std::nullopt;
  if (current->title_entity && frame_title_is_valid(world, frame, *current->title_entity)) return current->title_entity;
  // Copied because spawning adds an entity and may move the storage that `current` points into.
  // The bounds are read while the arguments are built, before the spawn takes place.
  const Frame values = *current;
  const EntityId title = spawn_title_entity(world, frame, values.title, values.title_color, box->max.x - box->min.x,
                                            box->max.y - box->min.y, values.title_fill_color);
  // Looked up afresh after the spawn instead of going through the earlier pointer.
  world.get_mut<Frame>(frame)->title_entity = title;
  world.dirty.mark_component_changed<Frame>(frame);
  world.dirty.mark_component_changed<TextBoxContent>(title);
  return title;
}

// Reads the record into a Frame, settles size and title, then inserts the components. The Frame
// itself goes in near the end because it has to carry the id of its title.
ComponentResult FrameComponentFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  const float x = number(record, "x").value_or(0.0f), y = number(record, "y").value_or(0.0f);
  const auto given_width = number(record, "width"), given_height = number(record, "height");
  float w = given_width.value_or(kDefaultWidth), h = given_height.value_or(kDefaultHeight);

  Frame frame;
  frame.title = text_or(record, "title", "Frame");
  frame.notes = text_or(record, "notes", "");
  const Json* preset = member(record, "sizePreset");
  frame.size_preset = preset != nullptr && preset->is_string()
                          ? components::frame_size_from_name(preset->get_ref<const std::string&>()).value_or(FrameSize::Custom)
                          : FrameSize::Custom;
  // The preset decides the orientation first, and an explicit "landscape" or "portrait" then
  // overrides it. Other values leave the preset's choice in place.
  frame.landscape = components::default_landscape(frame.size_preset);
  if (const Json* orientation = member(record, "orientation")) {
    if (*orientation == "landscape") frame.landscape = true;
    if (*orientation == "portrait") frame.landscape = false;
  }
  // A named preset sets both sides as soon as one is missing. A portrait a4 record with just a
  // width of 500 becomes 595 x 842, whereas a record with both sides keeps its own numbers.
  if (frame.size_preset != FrameSize::Custom && (!given_width || !given_height)) {
    const auto size = components::oriented(frame.size_preset, frame.landscape);
    w = size.width;
    h = size.height;
  }
  apply_style(frame, read_style(record));
  // If the entity is already a frame with a valid title, that title is carried over; otherwise a
  // second one would be spawned beside it.
  if (const auto* existing = world.get<Frame>(entity);
      existing != nullptr && existing->title_entity && frame_title_is_valid(world, entity, *existing->title_entity)) {
    frame.title_entity = existing->title_entity;
  }

  Transform placed;
  placed.position = {x, y};
  VARKEL_TRY(insert_or(world, entity, placed, "transform"));
  VARKEL_TRY(insert_or(world, entity, centred_box(w, h), "bounds"));
  VARKEL_TRY(insert_or(world, entity, NoRotation{}, "NoRotation"));
  // Geometry, bounds and border are all built from the same w and h. They have to be changed
  // together, as set_on_entity does.
  VARKEL_TRY(insert_or(world, entity, Geometry::sized(ShapeKind::Rect, w, h), "geometry"));
  VARKEL_TRY(insert_or(world, entity, Fill::solid(shape_color(frame.fill_color)), "fill"));
  VARKEL_TRY(insert_or(world, entity, border(frame, w, h), "stroke"));
  VARKEL_TRY(insert_or(world, entity, LocalZ{1}, "local z"));
  VARKEL_TRY(insert_or(world, entity, LineElementNoSelection{}, "line no selection"));
  VARKEL_TRY(insert_or(world, entity, ZIndex{kFrameZ, z_index::kBackLayer}, "z-index"));
  // Left until the other components are in place, so that the title hangs on an entity that
  // already has its transform and bounds.
  if (!frame.title_entity) {
    frame.title_entity = spawn_title_entity(world, entity, frame.title, frame.title_color, w, h, frame.title_fill_color);
  }
  VARKEL_TRY(insert_or(world, entity, std::move(frame), "frame"));
  world.dirty.mark_component_changed<Frame>(entity);
  // Marker and type are added only when absent, so a type that the entity already has is not
  // overwritten.
  if (world.get<ElementMarker>(entity) == nullptr) world.put(entity, ElementMarker{});
  if (world.get<EntityType>(entity) == nullptr) world.put(entity, EntityType{std::string(components::kFrameKind)});
  return {};
}

// Reports an error for every call and leaves the world as it is; a frame's components cannot be
// taken off through this method.
ComponentResult FrameComponentFactory::remove_from_entity(VoskWorld& /*world*/, EntityId /*entity*/) const {
  return std::unexpected(frame_error("remove not supported"));
}

// Updates an existing frame. Missing position, size, title or notes fall back to defaults and do
// not keep their present values: a record without a width gives 400. Missing style keys do keep
// the frame's values. Preset and orientation are not read here.
ComponentResult FrameComponentFactory::set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  if (world.get<Frame>(entity) == nullptr) return std::unexpected(frame_error("not a frame"));
  const float x = number(record, "x").value_or(0.0f), y = number(record, "y").value_or(0.0f);
  const float w = number(record, "width").value_or(kDefaultWidth), h = number(record, "height").value_or(kDefaultHeight);

  if (auto* transform = world.get_mut<Transform>(entity)) {
    // Only the position is written, so a scale or rotation already in the transform survives the
    // update.
    transform->position = {x, y};
  } else {
    Transform placed;
    placed.position = {x, y};
    VARKEL_TRY(insert_or(world, entity, placed, "transform"));
  }
  VARKEL_TRY(insert_or(world, entity, centred_box(w, h), "bounds"));
  // For a rectangle, a and b hold width and height. Other kinds are left alone because the two
  // fields need not mean that for them.
  if (auto* geometry = world.get_mut<Geometry>(entity); geometry != nullptr && geometry->kind == ShapeKind::Rect) {
    geometry->a = w;
    geometry->b = h;
  }

  // Changed as a copy and inserted again at the end, since the inserts and the possible spawn in
  // between could invalidate a pointer into the world.
  Frame frame = *world.get<Frame>(entity);
  frame.title = text_or(record, "title", "Frame");
  frame.notes = text_or(record, "notes", "");
  apply_style(frame, read_style(record));
  VARKEL_TRY(insert_or(world, entity, Fill::solid(shape_color(frame.fill_color)), "fill"));
  if (!frame.title_entity || !frame_title_is_valid(world, entity, *frame.title_entity)) {
    frame.title_entity = spawn_title_entity(world, entity, frame.title, frame.title_color, w, h, frame.title_fill_color);
  }
  if (auto* box = world.get_mut<TextBoxContent>(*frame.title_entity)) {
    // While someone is typing, the text in the box is left alone so that an incoming record does
    // not wipe out the edit. The Frame still takes the record's title.
    if (!box->isEditing && !box->jsEditing && box->content.to_plain_text() != frame.title) {
      box->content = text_box::RichContent::from_plain(frame.title);
    }
    // Runs whether or not the text was replaced: new text needs its background colour back, and
    // the colours may have changed on their own.
    style_title_text(*box, frame.title_color, frame.title_fill_color);
    world.dirty.mark_component_changed<TextBoxContent>(*frame.title_entity);
  }
  if (auto* line = world.get_mut<PolylineGeometry>(entity)) {
    line->points = components::rect_stroke_points(w, h);
    style_border(*line, frame);
  }
  VARKEL_TRY(insert_or(world, entity, std::move(frame), "frame"));
  // One call after all writes, so whatever reads these marks finds the components already agreeing
  // with each other.
  world.dirty.mark_components_changed<Transform, BoundingBox, Frame, Fill, PolylineGeometry>(entity);
  return {};
}

// Writes a record with the keys that add_to_entity reads. The size comes from the bounds, so a
// resized frame is saved with its real size next to its preset's name, and loading keeps that size
// because both sides are given.
std::optional<Json> FrameComponentFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* frame = world.get<Frame>(entity);
  const auto* transform = world.get<Transform>(entity);
  const auto* box = world.get<BoundingBox>(entity);
  if (frame == nullptr || transform == nullptr || box == nullptr) return std::nullopt;
  Json out{{"type", components::kFrameType},
           {"x", from_f32(transform->position.x)},
           {"y", from_f32(transform->position.y)},
           {"width", from_f32(box->max.x - box->min.x)},
           {"height", from_f32(box->max.y - box->min.y)},
           {"title", frame->title},
           {"notes", frame->notes},
           {"sizePreset", components::frame_size_name(frame->size_preset)},
           {"orientation", frame->landscape ? "landscape" : "portrait"}};

  const auto* fill = world.get<Fill>(entity);
  // The fill component has priority over the Frame's copy. A gradient has no single colour to
  // write, so the Frame's colour stands in for it.
  const Rgba fill_color = fill != nullptr && fill->gradient == GradientKind::None ? rgba(fill->color) : frame->fill_color;
  out["fillColor"] = color_or_none(fill_color, !(fill_color[3] > 0.0f));
  out["fillOpacity"] = colors::alpha_to_percent(fill_color[3]);

  const auto* line = world.get<PolylineGeometry>(entity);
  // The border line likewise comes before the Frame for colour, width and pattern; the Frame fills
  // in when the entity has no line.
  const Rgba stroke = line != nullptr ? line->color : frame->stroke_color;
  const float width = line != nullptr ? line->thickness : frame->stroke_width;
  const LineElementPattern pattern = line != nullptr ? line->pattern : frame->stroke_pattern;
  // The colour may be "none" while the width is still written in full. Width 3 with alpha 0 gives
  // "none" and 3, and on loading apply_style keeps the 3 because a given width wins.
  out["strokeColor"] = color_or_none(stroke, !(width > 0.0f) || !(stroke[3] > 0.0f));
  out["strokeOpacity"] = colors::alpha_to_percent(stroke[3]);
  out["strokeWidth"] = from_f32(width);
  out["strokeStyle"] = colors::pattern_to_str(pattern);

  out["titleColor"] = colors::rgba_to_hex(frame->title_color);
  out["titleFillColor"] = color_or_none(frame->title_fill_color, !(frame->title_fill_color[3] > 0.0f));
  out["titleFillOpacity"] = colors::alpha_to_percent(frame->title_fill_color[3]);
  return out;
}

// Creates the title if the frame has none that is valid. The id is discarded because
// ensure_title_entity has already stored it in the Frame.
void FrameComponentFactory::on_external_update(VoskWorld& world, EntityId entity) const {
  (void)ensure_title_entity(world, entity);
}

// The editor's committed flag is consumed here and by linked_child_commit_values only; the
// frame system looks at it only when neither took it, so one edit is committed once.
void FrameComponentFactory::on_linked_child_update(VoskWorld& world, EntityId parent, EntityId child) const {
  if (!frame_title_is_valid(world, parent, child)) return;
  // Needs no null check: the validity test above has established that the child holds a
  // TextBoxContent.
  auto* box = world.get_mut<TextBoxContent>(child);
  if (!box->hostContentChanged) return;
  // Cleared before the texts are compared, so an edit that ends with the same title uses up the
  // flag too.
  box->hostContentChanged = false;
  std::string text = box->content.to_plain_text();
  auto* frame = world.get_mut<Frame>(parent);
  // An unchanged title returns here and so does not mark the frame as changed.
  if (frame == nullptr || frame->title == text) return;
  frame->title = std::move(text);
  world.dirty.mark_component_changed<Frame>(parent);
}

// Follows the title's link as it stands, without checking that the frame exists or names this
// child as its title. The other linked-child methods make that check themselves.
std::optional<EntityId> FrameComponentFactory::linked_parent_for_child(VoskWorld& world, EntityId child) const {
  const auto* link = world.get<FrameTitleLink>(child);
  if (link == nullptr) return std::nullopt;
  return link->frame;
}

// Returns the frame's record before and after the title's text is taken over. If the title was
// "Frame" and the box says "Plan", the pair differs in just that key. Running
// on_linked_child_update first would already have moved the text, and both records would be equal.
std::optional<std::pair<Json, Json>> FrameComponentFactory::linked_child_commit_values(VoskWorld& world,
                                                                                       EntityId parent,
                                                                                       EntityId child) const {
  if (!frame_title_is_valid(world, parent, child)) return std::nullopt;
  // Must be taken before the Frame is written below, as it is the sole source of the old title.
  auto before = to_value(world, parent);
  if (!before) return std::nullopt;
  auto* box = world.get_mut<TextBoxContent>(child);
  // Cleared without looking at its state, since the commit takes the text either way.
  box->hostContentChanged = false;
  std::string text = box->content.to_plain_text();
  if (auto* frame = world.get_mut<Frame>(parent); frame != nullptr && frame->title != text) {
    frame->title = std::move(text);
    world.dirty.mark_component_changed<Frame>(parent);
  }
  auto after = to_value(world, parent);
  if (!after) return std::nullopt;
  return std::pair{std::move(*before), std::move(*after)};
}

// Gathers what belongs to a frame from three sources: the stored title id, entities whose
// FrameContent names the frame, and followers led by it. It only lists them and despawns nothing
// itself.
std::vector<EntityId> FrameComponentFactory::linked_entities_on_despawn(VoskWorld& world, EntityId entity) const {
  std::vector<EntityId> linked;
  if (const auto* frame = world.get<Frame>(entity); frame != nullptr && frame->title_entity) {
    linked.push_back(*frame->title_entity);
  }
  world.each<FrameContent>([&](EntityId member, const FrameContent& content) {
    if (content.frame == entity) linked.push_back(member);
  });
  world.each<Follower>([&](EntityId follower, const Follower& follows) {
    if (follows.leader == entity) linked.push_back(follower);
  });
  return linked;
}

// Picks the followers to copy along with a frame. Plain followers go in directly, while connectors
// are set aside and judged afterwards by what they are attached to.
std::vector<EntityId> FrameComponentFactory::clipboard_dependents(VoskWorld& world, EntityId entity) const {
  std::vector<EntityId> taken;
  std::vector<EntityId> connectors;
  world.each<Follower>([&](EntityId follower, const Follower& follows) {
    // An entity following itself is skipped, as the frame is what is being copied and must not be
    // listed as its own dependent.
    if (follows.leader != entity || follower == entity) return;
    // Followers that have a parent and followers that are frames themselves are not taken.
    if (world.get<Parent>(follower) != nullptr || world.get<Frame>(follower) != nullptr) return;
    (world.get<LineBinding>(follower) != nullptr ? connectors : taken).push_back(follower);
  });
  // An end bound to nothing fails the test, so a connector with a loose end stays behind.
  const auto among_taken = [&](const std::optional<varkel_plugin_line_element::binding::LineBindingEnd>& end) {
    return end && std::ranges::find(taken, end->target) != taken.end();
  };
  std::vector<EntityId> result = taken;
  // Has to wait until `taken` is complete, because a connector may be visited before the elements
  // it joins. If A and B are taken, a line from A to B comes along, while one from A to an outside
  // element does not. Since `taken` holds no connectors, a line bound to another connector is left
  // out as well.
  for (const EntityId connector : connectors) {
    const auto& binding = *world.get<LineBinding>(connector);
    if (among_taken(binding.start) && among_taken(binding.end)) result.push_back(connector);
  }
  return result;
}

}  // namespace varkel_plugin_frame::factory
