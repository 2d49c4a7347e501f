#include <varkel_plugin_text/bounds.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/canonical.hpp>
#include <varkel_plugin_text/children.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/key_input.hpp>

namespace varkel_plugin_text::bounds {

namespace {

using components::TextBoxContent;

void mark_box(VoskWorld& world, EntityId entity) { world.dirty.mark_component_changed<TextBoxContent>(entity); }

std::pair<float, float> pair_of(Vec2 point) { return {point.x, point.y}; }

}  // namespace

bool TextBoxBoundsProvider::hit_test(const Transform& transform, const BoundingBox& local, Vec2 point) const {
  const float min_x = local.min.x * transform.scale.x + transform.position.x;
  const float max_x = local.max.x * transform.scale.x + transform.position.x;
  const float min_y = local.min.y * transform.scale.y + transform.position.y;
  const float max_y = local.max.y * transform.scale.y + transform.position.y;
  if (std::fabs(transform.rotation) < 0.001f) {
    return min_x <= point.x && point.x <= max_x && min_y <= point.y && point.y <= max_y;
  }
  const float dx = point.x - (min_x + max_x) / 2.0f;
  const float dy = point.y - (min_y + max_y) / 2.0f;
  const float c = std::cos(transform.rotation);
  const float s = std::sin(transform.rotation);
  return std::fabs(c * dx + s * dy) <= std::fabs(max_x - min_x) / 2.0f &&
         std::fabs(c * dy - s * dx) <= std::fabs(max_y - min_y) / 2.0f;
}

bool TextBoxBoundsProvider::resize(VoskWorld& world, EntityId entity, bool force_height, float width,
                                   float height) const {
  auto* box = world.get_mut<TextBoxContent>(entity);
  if (box == nullptr) return false;
  box->width = width;
  const float current = box->height.value_or(height);
  if (force_height || box->autoFit != text_box::AutoFitMode::None || std::fabs(height - current) > 0.01f) {
    box->height = height;
  }
  box->needsLayout = true;
  const float w = std::max(width, 1.0f);
  const float h = std::max(box->height.value_or(height), 1.0f);
  const auto [cx, cy] = box->contentOffset;
  const bool centered = box->centered;
  mark_box(world, entity);
  // A shape's own text keeps to the box of the shape.
  if (world.get<varkel_plugin_shape_element::components::Geometry>(entity) != nullptr) return true;
  if (auto* bounds = world.get_mut<BoundingBox>(entity)) {
    *bounds = centered ? BoundingBox{{cx - w / 2.0f, cy - h / 2.0f}, {cx + w / 2.0f, cy + h / 2.0f}}
                       : BoundingBox{{0.0f, 0.0f}, {w, h}};
    world.dirty.mark_component_changed<BoundingBox>(entity);
  }
  return true;
}

bool TextBoxBoundsProvider::apply_dimension_resize(VoskWorld& world, EntityId entity, float width,
                                                   float height) const {
  return resize(world, entity, false, width, height);
}

bool TextBoxBoundsProvider::apply_dimension_resize_bounds(const BoundingBox& bounds, VoskWorld& world,
                                                          EntityId entity) const {
  return resize(world, entity, false, std::max(bounds.max.x - bounds.min.x, 1.0f),
                std::max(bounds.max.y - bounds.min.y, 1.0f));
}

bool TextBoxBoundsProvider::apply_dimension_resize_axis(const BoundingBox& bounds, std::uint8_t axis,
                                                        VoskWorld& world, EntityId entity) const {
  return resize(world, entity, axis == 2, std::max(bounds.max.x - bounds.min.x, 1.0f),
                std::max(bounds.max.y - bounds.min.y, 1.0f));
}

std::optional<ComponentTypes> TextBoxBoundsProvider::transform_snapshot_components(std::uint8_t mode) const {
  if (mode == 0) return ComponentTypes{};
  return ComponentTypes{std::string(components::kTextContentType)};
}

std::optional<std::string> TextBoxBoundsProvider::interactive_commit_component() const {
  return std::string(components::kTextContentType);
}

void TextBoxBoundsProvider::enter_interactive(VoskWorld& world, EntityId entity, std::optional<Vec2> local) const {
  auto* box = world.get_mut<TextBoxContent>(entity);
  if (box == nullptr) return;
  const bool was = box->isEditing;
  box->isEditing = true;
  box->editingJustEntered = !was;
  box->pendingClick = local ? std::optional(pair_of(*local)) : std::nullopt;
  box->caretBlinkStart = clock_.now_ms();
  if (!was) box->needsLayout = true;
  mark_box(world, entity);
}

void TextBoxBoundsProvider::handle_double_click(VoskWorld& world, EntityId entity, std::optional<Vec2> local,
                                                std::optional<Vec2> /*world_point*/) const {
  auto* box = world.get_mut<TextBoxContent>(entity);
  if (box == nullptr || !local || !box->isEditing || box->jsEditing || box->editingJustEntered) return;
  box->pendingDoubleClick = pair_of(*local);
  box->pendingClick.reset();
  box->needsLayout = true;
  box->caretBlinkStart = clock_.now_ms();
  mark_box(world, entity);
}

void TextBoxBoundsProvider::exit_interactive(VoskWorld& world, EntityId entity) const {
  auto* box = world.get_mut<TextBoxContent>(entity);
  if (box == nullptr || box->jsEditing) return;
  box->isEditing = false;
  box->jsEditing = false;
  box->selection = {};
  box->needsLayout = true;
  mark_box(world, entity);
  system::clear_editing_entities(world, entity);
}

bool TextBoxBoundsProvider::handle_key_input(VoskWorld& world, EntityId entity, const KeyInput& key) const {
  auto* box = world.get_mut<TextBoxContent>(entity);
  if (box == nullptr || !box->isEditing || box->jsEditing) return false;
  const bool consumed = key_input::handle_key_input(*box, key, clock_.now_ms());
  if (consumed) mark_box(world, entity);
  return consumed;
}

bool TextBoxBoundsProvider::caret_at_text_boundary(const VoskWorld& world, EntityId entity,
                                                   std::string_view arrow) const {
  const auto* box = world.get<TextBoxContent>(entity);
  if (box == nullptr || !box->isEditing || box->selection.anchor.index != box->selection.focus.index) return false;
  const editing::Cursor& caret = box->selection.focus;
  if (arrow == "ArrowLeft") return caret.index == 0;
  if (arrow == "ArrowRight") return caret.index >= box->content.to_plain_text().size();
  if (!box->layoutCache || box->layoutCache->lines.empty()) return false;
  const auto& lines = box->layoutCache->lines;
  const std::size_t line = editing::Cursor::find_line(caret.index, caret.prefer_next_line, lines).first;
  if (arrow == "ArrowUp") return line == 0;
  if (arrow == "ArrowDown") return line + 1 == lines.size();
  return false;
}

bool TextBoxBoundsProvider::begin_edit_seeded(VoskWorld& world, EntityId entity,
                                              std::optional<std::string> seed) const {
  auto* box = world.get_mut<TextBoxContent>(entity);
  if (box == nullptr) return false;
  key_input::begin_edit_seeded(*box, seed ? std::optional<std::string_view>(*seed) : std::nullopt);
  mark_box(world, entity);
  return true;
}

std::optional<std::string> TextBoxBoundsProvider::editing_selected_text(const VoskWorld& world,
                                                                        EntityId entity) const {
  const auto* box = world.get<TextBoxContent>(entity);
  if (box == nullptr || !box->isEditing) return std::nullopt;
  const std::string text = box->content.to_plain_text();
  const std::size_t lo = std::min({box->selection.anchor.index, box->selection.focus.index, text.size()});
  const std::size_t hi = std::min(std::max(box->selection.anchor.index, box->selection.focus.index), text.size());
  if (lo == hi) return std::nullopt;
  return text.substr(lo, hi - lo);
}

std::optional<varkel_core::text::CanonicalTextEditContext> TextBoxBoundsProvider::canonical_text_edit_context(
    const VoskWorld& world, EntityId entity) const {
  const auto* box = world.get<TextBoxContent>(entity);
  if (box == nullptr) return std::nullopt;
  return canonical::canonical_text_edit_context(*box);
}

bool TextBoxBoundsProvider::set_canonical_text_selection(VoskWorld& world, EntityId entity,
                                                         varkel_core::text::TextPoint anchor,
                                                         varkel_core::text::TextPoint focus) const {
  auto* box = world.get_mut<TextBoxContent>(entity);
  if (box == nullptr || !canonical::set_canonical_text_selection(*box, anchor, focus, clock_.now_ms())) return false;
  mark_box(world, entity);
  return true;
}

bool TextBoxBoundsProvider::insert_text(VoskWorld& world, EntityId entity, std::string_view text) const {
  auto* box = world.get_mut<TextBoxContent>(entity);
  if (box == nullptr || !key_input::insert_text(*box, text, clock_.now_ms())) return false;
  mark_box(world, entity);
  return true;
}

void TextBoxBoundsProvider::start_drag_selection(VoskWorld& world, EntityId entity, Vec2 point) const {
  auto* box = world.get_mut<TextBoxContent>(entity);
  if (box == nullptr || !box->isEditing) return;
  box->dragStart = pair_of(point);
  box->pendingClick = pair_of(point);
  box->overlayDirty = true;
  mark_box(world, entity);
}

void TextBoxBoundsProvider::update_drag_selection(VoskWorld& world, EntityId entity, Vec2 point) const {
  auto* box = world.get_mut<TextBoxContent>(entity);
  if (box == nullptr || !box->isEditing || !box->dragStart) return;
  box->dragCurrent = pair_of(point);
  box->overlayDirty = true;
  mark_box(world, entity);
}

void TextBoxBoundsProvider::end_drag_selection(VoskWorld& world, EntityId entity) const {
  auto* box = world.get_mut<TextBoxContent>(entity);
  if (box == nullptr) return;
  box->dragStart.reset();
  box->dragCurrent.reset();
  mark_box(world, entity);
}

}  // namespace varkel_plugin_text::bounds
