/*
 * Works out the geometry of a sticker stack, whose card reaches past the note it holds, and passes
 * text editing on to the stack's title. Stored boxes and sizes describe the note alone; the bounds
 * provider widens them to the card just before calling the base provider, so hit tests and
 * selection cover the margins and the title band. Resizing writes the note's size first, then
 * moves and scales the title to match. The text methods find the title entity through the stack's
 * visual link and shift pointer positions from the note's top left corner to the title's.
 */
#include <cmath>

#include <varkel_plugin_sticker/bounds.hpp>
#include <varkel_plugin_sticker/components.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_sticker::bounds {
namespace {

using components::StickerStack;
using components::StickerStackVisualLink;
using varkel_plugin_text::components::TextBoxContent;

// The card's proportions of the note: margins at the sides, above and below, and the title band.
constexpr float kSide = 0.14f;
constexpr float kTop = 0.11f;
constexpr float kBand = 0.3f;
constexpr float kBottom = 0.14f;
constexpr float kMinResize = 32.0f;

float card_half_height(float h) { return 0.5f * (h + kTop * h + kBand * h + kBottom * h); }
// Negative is up: the band and top margin outweigh the bottom margin, so the card's centre lies
// 0.135 h above the note's.
float card_centre_offset(float h) { return -0.5f * (kBand * h + kTop * h - kBottom * h); }

// The title's text box follows a new note size: placed, sized, its fonts scaled by k and laid
// out again on one line.
void fit_title(VoskWorld& world, EntityId title, const StackTitleLayout& layout, float k) {
  if (auto* transform = world.get_mut<Transform>(title)) transform->position = {layout.x, layout.y};
  // The title's box starts at its own origin, so its position is its top left corner, unlike the
  // stack, whose box is centred on its position.
  if (auto* box = world.get_mut<BoundingBox>(title)) *box = BoundingBox{{0.0f, 0.0f}, {layout.width, layout.height}};
  if (auto* text = world.get_mut<TextBoxContent>(title)) {
    text->width = layout.width;
    text->height = layout.height;
    // Both sizes take the same factor, which keeps their ratio as it was.
    text->fontSize *= k;
    text->baseFontSize *= k;
    text->overflowClip = true;
    text->singleLine = true;
    text->singleLineFit = true;
    text->autoFitWrapWidth.reset();
    text->narrowWrap = false;
    // The upkeep's visit_stack lays out a title only while this flag is set.
    text->needsLayout = true;
  }
  world.dirty.mark_components_changed<Transform, BoundingBox, TextBoxContent>(title);
}

}  // namespace

// For a 100 by 100 note centred on the origin the half width is 64, the offset -13.5 and the half
// height 77.5, so the card runs from (-64, -91) to (64, 64). The input must be the note's box:
// passing a card's box would add the margins twice.
BoundingBox stack_card_bounds_from_note_bounds(const BoundingBox& note) {
  const Vec2 size = note.size();
  const float w = std::fmax(size.x, 1.0f);
  const float h = std::fmax(size.y, 1.0f);
  const Vec2 c = note.center();
  const float half_width = 0.5f * (w + 2.0f * kSide * w);
  const float offset = card_centre_offset(h);
  const float half_height = card_half_height(h);
  return {{c.x - half_width, c.y + offset - half_height}, {c.x + half_width, c.y + offset + half_height}};
}

// Gives the title's top left corner relative to the note's centre. For a 100 by 100 note that is
// about (-49.7, -77.6) with a size of 100 by 27.6, so the title ends at -50, just on the note's
// upper edge.
StackTitleLayout stack_title_layout(float w, float h) {
  const float card_width = w + 2.0f * kSide * w;
  return {std::fmax(card_width - 2.0f * kSide * w, 1.0f), std::fmax(0.92f * kBand * h, 1.0f),
          1.02f * kSide * w - 0.5f * card_width,
          0.08f * kBand * h - card_half_height(h) + card_centre_offset(h) + kTop * h};
}

std::optional<EntityId> find_stack_title_child(const VoskWorld& world, EntityId stack) {
  const auto* link = world.get<StickerStackVisualLink>(stack);
  if (link == nullptr) return std::nullopt;
  const auto& title = link->slots[StickerStackVisualLink::kTitle];
  // The slot can be empty or still name an entity that is gone, so the id is checked against the
  // world before it is handed out.
  if (!title || !world.contains(*title)) return std::nullopt;
  return title;
}

// Takes a point measured from the note's top left corner and returns it measured from the title's,
// or nothing when it misses. The title lies above the note, so a hit has a negative y: with a
// height of 100, from -27.6 to 0. Points exactly on an edge count as hits.
std::optional<Vec2> stack_title_click_local(const VoskWorld& world, EntityId stack, std::optional<Vec2> local) {
  const auto* note = world.get<StickerStack>(stack);
  if (!local || note == nullptr) return std::nullopt;
  const StackTitleLayout title = stack_title_layout(note->width, note->height);
  const float left = note->width / 2.0f + title.x;
  const float top = note->height / 2.0f + title.y;
  if (local->x < left || local->x > left + title.width || local->y < top || local->y > top + title.height) {
    return std::nullopt;
  }
  return Vec2{local->x - left, local->y - top};
}

BoundingBox StickerStackBoundsProvider::world_bounds(const Transform& transform, const BoundingBox& local) const {
  return BoundsProvider::world_bounds(transform, stack_card_bounds_from_note_bounds(local));
}

bool StickerStackBoundsProvider::hit_test(const Transform& transform, const BoundingBox& local, Vec2 point) const {
  return BoundsProvider::hit_test(transform, stack_card_bounds_from_note_bounds(local), point);
}

// The pivot comes from the card's box, not the note's, whose centre is lower.
Vec2 StickerStackBoundsProvider::rotation_pivot(const Transform& transform, const BoundingBox& local) const {
  return BoundsProvider::rotation_pivot(transform, stack_card_bounds_from_note_bounds(local));
}

SelectionBounds StickerStackBoundsProvider::selection_bounds(const Transform& transform,
                                                             const BoundingBox& local) const {
  return BoundsProvider::selection_bounds(transform, stack_card_bounds_from_note_bounds(local));
}

SelectionBounds StickerStackBoundsProvider::selection_bounds_with_world(const Transform& transform,
                                                                        const BoundingBox& local,
                                                                        const VoskWorld& /*world*/,
                                                                        EntityId /*entity*/) const {
  // The call goes to this class's own selection_bounds, which already widens the box; widening it
  // here as well would count the margins twice.
  return selection_bounds(transform, local);
}

bool StickerStackBoundsProvider::apply_dimension_resize(VoskWorld& world, EntityId entity, float width,
                                                        float height) const {
  auto* note = world.get_mut<StickerStack>(entity);
  if (note == nullptr) return false;
  // The old size must be read before the note is overwritten below, since the font factor is
  // derived from it. The floor of 1 prevents a division by zero.
  const float old_width = std::fmax(note->width, 1.0f);
  const float old_height = std::fmax(note->height, 1.0f);
  const float w = std::fmax(width, kMinResize);
  const float h = std::fmax(height, kMinResize);
  note->width = w;
  note->height = h;
  world.dirty.mark_component_changed<StickerStack>(entity);
  if (auto* box = world.get_mut<BoundingBox>(entity)) {
    *box = BoundingBox{{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}};
    world.dirty.mark_component_changed<BoundingBox>(entity);
  }
  if (const auto title = find_stack_title_child(world, entity)) {
    // Fonts scale by the mean of the two ratios: going from 176 by 176 to 352 by 176 gives 0.5 *
    // (2 + 1) = 1.5.
    fit_title(world, *title, stack_title_layout(w, h), std::fmax(0.5f * (w / old_width + h / old_height), 0.001f));
  }
  return true;
}

// Just the size of the bounds is used, not their position, and apply_dimension_resize then raises
// each side to at least kMinResize.
bool StickerStackBoundsProvider::apply_dimension_resize_bounds(const BoundingBox& bounds, VoskWorld& world,
                                                               EntityId entity) const {
  const Vec2 size = bounds.size();
  return apply_dimension_resize(world, entity, std::fmax(size.x, 1.0f), std::fmax(size.y, 1.0f));
}

bool StickerStackBoundsProvider::apply_dimension_resize_axis(const BoundingBox& bounds, ResizeAxis /*axis*/,
                                                             VoskWorld& world, EntityId entity) const {
  return apply_dimension_resize_bounds(bounds, world, entity);
}

std::optional<ComponentTypes> StickerStackBoundsProvider::transform_snapshot_components(
    TransformGesture gesture) const {
  // Moving or rotating leaves the StickerStack component alone, while a resize rewrites its width
  // and height.
  if (gesture == TransformGesture::MoveOrRotate) return ComponentTypes{};
  return ComponentTypes{std::string(components::kStickerStackType)};
}

void StackTitleText::enter_interactive(VoskWorld& world, EntityId entity, std::optional<Vec2> local) const {
  const auto title = find_stack_title_child(world, entity);
  if (!title) return;
  // Without a point (a stack just placed, to be titled at once) the whole title is selected,
  // so that what the user types replaces the default title instead of running into it.
  if (!local) {
    TextBoxInlineText::enter_interactive(world, *title, std::nullopt);
    // The selection is set after the base call because it applies only if that call really put the
    // title into editing.
    if (auto* text = world.get_mut<TextBoxContent>(*title); text != nullptr && text->isEditing) {
      text->selection = {{0, true}, {text->content.to_plain_text().size(), false}};
      text->overlayDirty = true;
    }
    return;
  }
  // A click on the card outside the title does not start editing.
  if (const auto point = stack_title_click_local(world, entity, local))
    TextBoxInlineText::enter_interactive(world, *title, point);
}

// Unlike enter_interactive, a missing point does nothing here, because stack_title_click_local
// returns nothing for it.
void StackTitleText::handle_double_click(VoskWorld& world, EntityId entity, std::optional<Vec2> local,
                                         std::optional<Vec2> world_point) const {
  const auto title = find_stack_title_child(world, entity);
  const auto point = stack_title_click_local(world, entity, local);
  if (title && point) TextBoxInlineText::handle_double_click(world, *title, point, world_point);
}

void StackTitleText::start_drag_selection(VoskWorld& world, EntityId entity, Vec2 point) const {
  const auto title = find_stack_title_child(world, entity);
  const auto mapped = stack_title_click_local(world, entity, point);
  if (title && mapped) TextBoxInlineText::start_drag_selection(world, *title, *mapped);
}

void StackTitleText::update_drag_selection(VoskWorld& world, EntityId entity, Vec2 point) const {
  const auto title = find_stack_title_child(world, entity);
  const auto mapped = stack_title_click_local(world, entity, point);
  // Points outside the title are dropped, so this call leaves the selection as it was until the
  // pointer is back over the title.
  if (title && mapped) TextBoxInlineText::update_drag_selection(world, *title, *mapped);
}

// No point is mapped here, so editing ends wherever the pointer is.
void StackTitleText::exit_interactive(VoskWorld& world, EntityId entity) const {
  if (const auto title = find_stack_title_child(world, entity)) TextBoxInlineText::exit_interactive(world, *title);
}

bool StackTitleText::handle_key_input(VoskWorld& world, EntityId entity, const KeyInput& key) const {
  const auto title = find_stack_title_child(world, entity);
  return title && TextBoxInlineText::handle_key_input(world, *title, key);
}

void StackTitleText::end_drag_selection(VoskWorld& world, EntityId entity) const {
  if (const auto title = find_stack_title_child(world, entity)) TextBoxInlineText::end_drag_selection(world, *title);
}

}  // namespace varkel_plugin_sticker::bounds
