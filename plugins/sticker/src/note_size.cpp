/*
 * Carries one new size through a note's four parts. Each part is looked up on its own and written
 * in place, so a note lacking one still gets the others, and a single mark at the end announces
 * the change.
 */
#include "note_size.hpp"

#include <cmath>

#include <varkel_core/components/bounds.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_sticker::note_size {

using varkel_core::components::BoundingBox;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::Shadow;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_text::components::TextBoxContent;

// A 200 by 100 note gives 0.07 * 100 = 7, raised to 8; a 200 by 200 note gives 14.
float note_padding(float width, float height) { return std::fmax(0.07f * std::fmin(width, height), 8.0f); }

void apply_note_size(VoskWorld& world, EntityId entity, const NoteSize& size) {
  const float w = size.width;
  const float h = size.height;
  if (auto* geometry = world.get_mut<Geometry>(entity); geometry != nullptr && geometry->kind == ShapeKind::Rect) {
    geometry->a = w;
    geometry->b = h;
  }
  if (auto* box = world.get_mut<TextBoxContent>(entity)) {
    const float p = note_padding(w, h);
    // The padding on both sides can exceed a tiny note: a width of 10 leaves 10 - 16 = -6, held at
    // 1 so that the box stays positive.
    box->width = std::fmax(w - 2.0f * p, 1.0f);
    box->height = std::fmax(h - 2.0f * p, 1.0f);
    box->fontSize *= size.font_factor;
    box->baseFontSize *= size.font_factor;
    box->needsLayout = true;
    if (size.drop_layout) box->layoutCache.reset();
  }
  if (auto* bounds = world.get_mut<BoundingBox>(entity)) *bounds = BoundingBox{{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}};
  if (auto* shadow = world.get_mut<Shadow>(entity)) {
    const float shorter = std::fmin(w, h);
    shadow->offset_x = 0.0f;
    shadow->offset_y = 0.01f * shorter;
    shadow->blur_radius = 0.15f * shorter;
  }
  world.dirty.mark_components_changed<Geometry, TextBoxContent, BoundingBox, Shadow>(entity);
}

}  // namespace varkel_plugin_sticker::note_size
