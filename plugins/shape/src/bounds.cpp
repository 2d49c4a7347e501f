/*
 * Resizes a shape so that its geometry, box, outline, cylinder rings and text box stay in step,
 * and tells the selection code what area to frame. The resize entry points of the provider all end
 * in resize_to, which sizes the geometry first because the outline, the rings and the text area
 * are derived from it. Entering the inline text goes through normalize_shape_textbox instead,
 * which writes only the fields that differ.
 */
#include <varkel_plugin_shape/bounds.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <varkel_core/components/core.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_shape/components.hpp>
#include <varkel_plugin_shape/db_rings.hpp>
#include <varkel_plugin_shape/outline.hpp>
#include <varkel_plugin_shape/text_area.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_shape::bounds {
namespace {

using varkel_core::components::EntityType;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_text::components::TextBoxContent;
using varkel_plugin_text::text_box::AutoFitMode;
using varkel_plugin_text::text_box::TextResizeMode;

bool is_layout(const VoskWorld& world, EntityId entity) {
  const auto* type = world.get<EntityType>(entity);
  return type != nullptr && type->kind == "layout";
}

// The order matters: the geometry is sized and a layout's scale normalised before the outline is
// rebuilt, since both feed regenerate_stroke. Rebuilding earlier would leave points made for the
// old size or scale. An entity with no outline is not given one.
bool resize_to(VoskWorld& world, EntityId entity, float width, float height) {
  set_shape_geometry_size(world, entity, width, height);
  if (is_layout(world, entity)) normalize_layout_transform_scale(world, entity);

  const auto* geometry = world.get<Geometry>(entity);
  if (geometry != nullptr) {
    if (auto* stroke = world.get_mut<PolylineGeometry>(entity)) {
      const auto* transform = world.get<Transform>(entity);
      const Vec2 scale = transform != nullptr ? transform->scale : Vec2{1.0f, 1.0f};
      (void)outline::regenerate_stroke(*stroke, *geometry, scale.x, scale.y);
      world.dirty.mark_component_changed<PolylineGeometry>(entity);
      if (transform != nullptr) {
        // Copies, so that the ring sync, which spawns, despawns and puts components, does not read
        // through pointers into the world while it changes it.
        const Geometry shape = *geometry;
        const PolylineGeometry line = *stroke;
        db_rings::sync_db_top_ring_children(world, entity, shape, &line, scale.x, scale.y);
      }
    }
  }

  // Written without comparing: a resize always hands the text a fresh layout.
  if (const auto* shape = world.get<Geometry>(entity)) {
    const auto area = text_area::inscribed_text_layout(*shape);
    if (auto* box = world.get_mut<TextBoxContent>(entity)) {
      box->width = area.width;
      box->height = area.height;
      box->contentOffset = {area.offset_x, area.offset_y};
      box->autoFit = AutoFitMode::None;
      box->resizeMode = TextResizeMode::FixedFont;
      box->overflowClip = true;
      box->singleLine = false;
      box->needsLayout = true;
    }
  }
  // Marked whatever set_shape_geometry_size found, so a resize to the same size still counts as a
  // change.
  world.dirty.mark_component_changed<Geometry>(entity);
  world.dirty.mark_component_changed<TextBoxContent>(entity);
  return true;
}

// Only the extent of the box is used, not where it lies. A box from x = 10 to x = 10.4 asks for a
// width of 1, the smallest allowed.
bool resize_to_box(VoskWorld& world, EntityId entity, const BoundingBox& bounds) {
  return resize_to(world, entity, std::max(bounds.max.x - bounds.min.x, 1.0f),
                   std::max(bounds.max.y - bounds.min.y, 1.0f));
}

}  // namespace

// Neither side goes below 1. The box is kept centred on the local origin, so 120 × 80 gives (-60,
// -40) to (60, 40), and each component is marked only when its value really changes.
void set_shape_geometry_size(VoskWorld& world, EntityId entity, float width, float height) {
  const float w = std::max(width, 1.0f);
  const float h = std::max(height, 1.0f);
  if (auto* geometry = world.get_mut<Geometry>(entity)) {
    const Geometry before = *geometry;
    switch (geometry->kind) {
      // A circle has one radius, fitted to the shorter side: 120 × 80 gives a = 40, while the
      // bounding box below still spans the full 120 × 80.
      case ShapeKind::Circle: geometry->a = std::min(w, h) / 2.0f; break;
      // An ellipse stores half-axes, the kinds under default the full width and height, so a and b
      // can't be compared between kinds.
      case ShapeKind::Ellipse:
        geometry->a = w / 2.0f;
        geometry->b = h / 2.0f;
        break;
      default:
        geometry->a = w;
        geometry->b = h;
        break;
    }
    if (!(*geometry == before)) world.dirty.mark_component_changed<Geometry>(entity);
  }
  if (auto* box = world.get_mut<BoundingBox>(entity)) {
    const BoundingBox sized{{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}};
    if (!(*box == sized)) {
      *box = sized;
      world.dirty.mark_component_changed<BoundingBox>(entity);
    }
  }
}

// Brings the scale back to one unit per axis but keeps its sign, so a mirrored layout stays
// mirrored: (-1.5, 2) becomes (-1, 1). A zero scale counts as positive.
void normalize_layout_transform_scale(VoskWorld& world, EntityId entity) {
  auto* transform = world.get_mut<Transform>(entity);
  if (transform == nullptr) return;
  const float sx = transform->scale.x, sy = transform->scale.y;
  const float tx = sx < 0.0f ? -1.0f : 1.0f;
  const float ty = sy < 0.0f ? -1.0f : 1.0f;
  // The squared distance is compared, so a scale within about 0.01 of its target is left alone and
  // not marked: (1.005, 1) gives 0.000025.
  if ((sx - tx) * (sx - tx) + (sy - ty) * (sy - ty) > 0.0001f) {
    transform->scale = {tx, ty};
    world.dirty.mark_component_changed<Transform>(entity);
  }
}

// Unlike resize_to, this asks for a new layout only when some field was off, so entering the text
// repeatedly costs nothing once the box is right. Fit and resize modes other than the two replaced
// here are kept.
void normalize_shape_textbox(VoskWorld& world, EntityId entity) {
  const auto* geometry = world.get<Geometry>(entity);
  if (geometry == nullptr || world.get<TextBoxContent>(entity) == nullptr) return;
  const auto area = text_area::inscribed_text_layout(*geometry);
  auto* box = world.get_mut<TextBoxContent>(entity);
  bool changed = false;
  const auto set = [&changed](auto& field, auto value) {
    field = value;
    changed = true;
  };
  if (std::fabs(box->width - area.width) > std::numeric_limits<float>::epsilon()) set(box->width, area.width);
  // The height is optional, and an unset one counts as different, so the box always leaves here
  // with a height.
  if (!box->height || *box->height != area.height) set(box->height, std::optional<float>{area.height});
  if (box->contentOffset.first != area.offset_x || box->contentOffset.second != area.offset_y) {
    set(box->contentOffset, std::pair{area.offset_x, area.offset_y});
  }
  if (box->autoFit == AutoFitMode::ShrinkToFit) set(box->autoFit, AutoFitMode::None);
  if (box->resizeMode == TextResizeMode::ScaleFont) set(box->resizeMode, TextResizeMode::FixedFont);
  if (!box->overflowClip) set(box->overflowClip, true);
  if (box->singleLine) set(box->singleLine, false);
  if (!changed) return;
  box->needsLayout = true;
  world.dirty.mark_component_changed<TextBoxContent>(entity);
}

// Frames the extent the geometry itself reports; the local box passed in serves only when the
// entity has no geometry. Rotation is handed back beside the box, not folded into it.
SelectionBounds ShapeBoundsProvider::selection_bounds_with_world(const Transform& transform, const BoundingBox& local,
                                                                 const VoskWorld& world, EntityId entity) const {
  const auto* geometry = world.get<Geometry>(entity);
  if (geometry == nullptr) return selection_bounds(transform, local);
  const auto tight = geometry->tight_local_bounds();
  const BoundingBox drawn{{tight.min_x, tight.min_y}, {tight.max_x, tight.max_y}};
  return {drawn.to_world(transform.position, transform.scale), transform.rotation};
}

bool ShapeBoundsProvider::apply_dimension_resize(VoskWorld& world, EntityId entity, float width, float height) const {
  return resize_to(world, entity, width, height);
}

bool ShapeBoundsProvider::apply_dimension_resize_bounds(const BoundingBox& bounds, VoskWorld& world,
                                                        EntityId entity) const {
  return resize_to_box(world, entity, bounds);
}

// The axis is not needed: the bounds already describe the wanted box, and both sides are taken
// from it.
bool ShapeBoundsProvider::apply_dimension_resize_axis(const BoundingBox& bounds, ResizeAxis /*axis*/, VoskWorld& world,
                                                      EntityId entity) const {
  return resize_to_box(world, entity, bounds);
}

std::optional<ComponentTypes> ShapeBoundsProvider::transform_snapshot_components(TransformGesture /*gesture*/) const {
  return ComponentTypes{std::string(components::kShapeType)};
}

// The text box is brought up to date before the base class starts editing, so that editing begins
// in the area of the shape's present size.
void ShapeText::enter_interactive(VoskWorld& world, EntityId entity, std::optional<Vec2> local) const {
  normalize_shape_textbox(world, entity);
  TextBoxInlineText::enter_interactive(world, entity, local);
}

void ShapeText::handle_double_click(VoskWorld& world, EntityId entity, std::optional<Vec2> local,
                                    std::optional<Vec2> world_point) const {
  normalize_shape_textbox(world, entity);
  TextBoxInlineText::handle_double_click(world, entity, local, world_point);
}

}  // namespace varkel_plugin_shape::bounds
