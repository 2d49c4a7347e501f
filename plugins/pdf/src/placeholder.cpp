/*
 * Stands in for a page that has no document yet, with a pale rectangle and a centred text label.
 * Both are spawned as children of the page and cannot be selected. The links returned by spawn are
 * what the later calls work with: lay_out sizes the label's text, and despawn removes both
 * entities.
 */
#include <varkel_plugin_pdf/placeholder.hpp>

#include <algorithm>
#include <limits>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/entity_utils.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/sync.hpp>

namespace varkel_plugin_pdf::placeholder {

namespace {

using varkel_core::components::BoundingBox;
using varkel_core::components::LocalZ;
using varkel_core::components::NonSelectable;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_shape_element::components::Stroke;
using varkel_plugin_text::components::TextBoxContent;

constexpr std::uint32_t kMaxZ = std::numeric_limits<std::uint32_t>::max();

// Stops at the largest value, because wrapping to 0 would send the label behind its frame.
LocalZ above(LocalZ z) { return {z.value == kMaxZ ? kMaxZ : z.value + 1}; }
// The same step for signed values, where going past the maximum would be undefined behaviour. The
// layer is kept, so only the order within it changes.
ZIndex above(ZIndex z) {
  return {z.value == std::numeric_limits<std::int32_t>::max() ? z.value : z.value + 1, z.layer};
}

}  // namespace

// Five percent of the page height, held between 12 and 42: a height of 100 gives 12, 400 gives 20
// and 1000 gives 42.
float label_font_size(float page_height) { return std::clamp(0.05f * std::max(page_height, 1.0f), 12.0f, 42.0f); }

PlaceholderLinks spawn(VoskWorld& world, EntityId page, const components::PdfPageSource& source) {
  const float w = source.width;
  const float h = source.height;
  // A side below 1 is raised to 1, so the frame and the text box keep a usable size.
  const float box_w = std::max(w, 1.0f);
  const float box_h = std::max(h, 1.0f);
  const auto* page_z = world.get<ZIndex>(page);
  const auto* page_local = world.get<LocalZ>(page);
  const ZIndex z = page_z != nullptr ? *page_z : ZIndex{};
  // With a page at local z 5 the frame gets 6 and the label 7; without one they get 1 and 2.
  const LocalZ frame_local = page_local != nullptr ? above(*page_local) : LocalZ{1};
  // Centred on the origin, so with identity transforms both children sit on the middle of their
  // parent page.
  const BoundingBox bounds{{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}};

  const EntityId frame = world.spawn(Geometry::sized(ShapeKind::Rect, box_w, box_h),
                                     Fill::solid({0.97f, 0.97f, 0.98f, 1.0f}), Stroke{{0.74f, 0.75f, 0.8f, 1.0f}, 1.5f},
                                     Transform{}, bounds, Parent{page}, NonSelectable{}, frame_local, z);

  TextBoxContent label_text(box_w);
  label_text.set_text(kLoadingText);
  label_text.height = box_h;
  label_text.fontSize = label_font_size(h);
  label_text.baseFontSize = label_text.fontSize;
  label_text.color = {0.45f, 0.47f, 0.52f, 1.0f};
  label_text.centered = true;
  label_text.alignment = varkel_plugin_text::text_box::TextAlignment::Center;
  label_text.verticalAlign = varkel_plugin_text::text_box::VerticalAlign::Center;
  const EntityId label = world.spawn(std::move(label_text), Transform{}, bounds, Parent{page}, NonSelectable{},
                                     above(frame_local), above(z));
  return {frame, label};
}

// False asks the caller to try again in a later update, as while the font is still loading.
bool lay_out(VoskWorld& world, const PlaceholderLinks& links, varkel_plugin_text_element::font_manager::FontManager& fonts) {
  return varkel_plugin_text::system::sync_textbox(links.label, world, fonts);
}

void despawn(VoskWorld& world, const PlaceholderLinks& links) {
  // The label is a child of the page and not of the frame, so removing the frame would not take it
  // along.
  varkel_core::entity_utils::despawn_with_children(world, links.label);
  varkel_core::entity_utils::despawn_with_children(world, links.frame);
}

}  // namespace varkel_plugin_pdf::placeholder
