/*
 * Keeps notes and note stacks in step with the world on each update: it gathers the changed ones,
 * turns a note's scale into real size, advances the stacks, refreshes sort keys, text settings and
 * the author label, then lays text out within a time budget. visit_list() picks the entities and
 * update_world() runs the steps in a fixed order, since later steps read what earlier ones wrote.
 * The helpers report whether they changed anything, and those answers decide which notes are laid
 * out at once. configure() touches no entity; it sets a flag that makes the next update visit all
 * notes and stacks.
 */
#include <varkel_plugin_sticker/render_plugin.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/layout_sort.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_sticker/components.hpp>
#include <varkel_plugin_sticker/upkeep.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/sync.hpp>
#include <varkel_plugin_text_element/components.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>

#include "note_size.hpp"
#include "stack_upkeep.hpp"
#include "trim.hpp"

namespace varkel_plugin_sticker::plugin {
namespace {

using components::StickerAuthor;
using components::StickerAuthorLabel;
using components::StickerAuthorLink;
using components::StickerMarker;
using components::StickerReactions;
using components::StickerStack;
using components::StickerStackAnimation;
using components::StickerStackMarker;
using components::StickerStackVisualLink;
using varkel_core::Vec2;
using varkel_core::component_type::key_of;
using varkel_core::components::BoundingBox;
using varkel_core::components::LocalZ;
using varkel_core::components::NonSelectable;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::components::layout_sort::LayoutSortField;
using varkel_core::components::layout_sort::LayoutSortMetadata;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::Shadow;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_text::components::TextBoxContent;
using varkel_plugin_text_element::components::TextContent;
using varkel_plugin_text_element::font_manager::FontManager;

constexpr float kScaleTolerance = 0.001f;
constexpr float kFontLimitTolerance = 0.01f;
constexpr float kMinFontSize = 1.0f;
constexpr float kMaxFontSize = 4000.0f;
constexpr float kLabelOffset = 6.0f;
constexpr float kLabelGrey = 0.38f;

// Null when the resource is missing or holds no manager; update_world() then still keeps the
// components up to date but lays out no text.
FontManager* font_manager(const VoskWorld& world) {
  const auto* resource = world.resource<varkel_plugin_text_element::font_loading::FontManagerResource>();
  return resource != nullptr ? resource->manager.get() : nullptr;
}

// The visible area as a centre with half sizes and zoom, which layout_immediate() gets to judge a
// waiting note; empty when the world has no viewport.
std::optional<varkel_plugin_text::system::View> view_of(const VoskWorld& world) {
  const auto* viewport = world.resource<varkel_core::components::runtime_resources::CameraViewport>();
  if (viewport == nullptr) return std::nullopt;
  return varkel_plugin_text::system::View{viewport->center.x, viewport->center.y, viewport->half_width,
                                          viewport->half_height, viewport->zoom};
}

// A resize by the transform's scale becomes the note's own size at scale 1. Whether it did.
bool fold_scale(VoskWorld& world, EntityId entity) {
  auto* transform = world.get_mut<Transform>(entity);
  // The test uses the signed scale, so a mirrored note at -1 is folded too: it is 2 away from 1.
  if (transform == nullptr || (std::fabs(transform->scale.x - 1.0f) < kScaleTolerance &&
                               std::fabs(transform->scale.y - 1.0f) < kScaleTolerance)) {
    return false;
  }
  // Both factors are read before the reset below, and without their sign, so a mirrored note still
  // gets a positive size.
  const float sx = std::fabs(transform->scale.x);
  const float sy = std::fabs(transform->scale.y);
  transform->scale = {1.0f, 1.0f};
  const auto* geometry = world.get<Geometry>(entity);
  const bool rect = geometry != nullptr && geometry->kind == ShapeKind::Rect;
  // A rect of 200 by 100 at scale (2, 1.5) becomes 400 by 150, with a mean factor of 1.75. Without
  // a rect geometry there is no size to multiply, so both sides are passed as 0 and the factor
  // alone carries the resize.
  const float w = rect ? geometry->a * sx : 0.0f;
  const float h = rect ? geometry->b * sy : 0.0f;
  note_size::apply_note_size(world, entity, {w, h, std::fmax((sx + sy) / 2.0f, 0.001f), false});
  // The scale was changed through a plain pointer, so the change has to be marked by hand.
  world.dirty.mark_component_changed<Transform>(entity);
  return true;
}

// The keys auto-layout containers may sort notes by.
void offer_sort_keys(VoskWorld& world, EntityId entity) {
  const auto* reactions = world.get<StickerReactions>(entity);
  const auto* author = world.get<StickerAuthor>(entity);
  std::string name;
  if (author != nullptr) {
    // Sorting falls back to the user id when the display name is blank. The label does not:
    // label_name() gives no name in that case.
    name = trim::trimmed(author->display_name);
    if (name.empty()) name = trim::trimmed(author->user_id);
  }
  LayoutSortMetadata wanted{{
      {"sticker.reaction_count", "Reaction Count", static_cast<double>(reactions != nullptr ? reactions->entries.size() : 0)},
      {"sticker.author", "Author", std::move(name)},
  }};
  const auto* current = world.get<LayoutSortMetadata>(entity);
  // Equal keys are not put again, so a visit that changes nothing leaves no write behind.
  if (current != nullptr && *current == wanted) return;
  world.put(entity, std::move(wanted));
}

// The note's own text box settings, restored when anything moved them; whether it did.
bool hold_text_rules(VoskWorld& world, EntityId entity) {
  auto* box = world.get_mut<TextBoxContent>(entity);
  if (box == nullptr) return false;
  bool changed = false;
  // The comma joins both assignments under the one condition; a new statement added here needs
  // braces.
  if (std::fabs(box->minFontSize - kMinFontSize) > kFontLimitTolerance) box->minFontSize = kMinFontSize, changed = true;
  if (std::fabs(box->maxFontSize - kMaxFontSize) > kFontLimitTolerance) box->maxFontSize = kMaxFontSize, changed = true;
  if (!box->narrowWrap) box->narrowWrap = true, changed = true;
  // Padding is turned into a smaller box: a width of 200 with padding 16 becomes 168 with padding
  // 0, so the text keeps its inner width. As the padding is then 0, the next visit does not shrink
  // the box again. A height that is not set stays unset, and neither side falls below 1.
  if (box->padding > 0.1f) {
    box->width = std::fmax(box->width - 2.0f * box->padding, 1.0f);
    if (box->height) box->height = std::fmax(*box->height - 2.0f * box->padding, 1.0f);
    box->padding = 0.0f;
    changed = true;
  }
  if (!changed) return false;
  // The flag makes the note wait for a layout; update_world() either does it at once or when the
  // budget allows.
  box->needsLayout = true;
  world.dirty.mark_component_changed<TextBoxContent>(entity);
  return true;
}

// Puts the component only when the caller found a difference, and passes that answer on so that it
// can be added to a running "changed" flag.
template <class T>
bool write_if(VoskWorld& world, EntityId entity, T wanted, bool differs) {
  if (!differs) return false;
  world.put(entity, std::move(wanted));
  return true;
}

// Compares the squared distance, so points up to 0.01 apart count as equal.
bool near(Vec2 a, Vec2 b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) <= 0.0001f; }

// Decides whether the label's text has to be written again. Size and colour are compared with a
// tolerance, the rest exactly. A field that show_author() starts to set must be added here, or a
// change in that field alone would go unnoticed.
bool same_run(const TextContent& a, const TextContent& b) {
  const auto colour_near = [](const auto& x, const auto& y) {
    for (std::size_t i = 0; i < 4; ++i)
      if (std::fabs(x[i] - y[i]) > 0.001f) return false;
    return true;
  };
  return a.text == b.text && a.font_id == b.font_id && a.bold == b.bold && a.italic == b.italic &&
         std::fabs(a.font_size - b.font_size) <= 0.01f && a.max_width == b.max_width && a.extra_color == b.extra_color &&
         a.world_pivot == b.world_pivot && colour_near(a.color, b.color);
}

// The author's name under the note's text, and the room kept for it; whether anything of the
// note or its label changed.
bool show_author(VoskWorld& world, EntityId entity, const std::string& name) {
  const TextBoxContent& box = *world.get<TextBoxContent>(entity);
  // A fixed height comes first, then the height of the last layout, and for a note never laid out
  // a single line of its font size.
  const float box_height = box.height                ? *box.height
                           : box.layoutCache         ? box.layoutCache->content_height
                                                     : std::fmax(box.fontSize, 1.0f);
  // The label follows the shorter side: a box of 200 by 300 gives 200 * 0.065 = 13, while one of
  // 100 by 100 gives 6.5 and is raised to 8. With a line height of 1.2, the 13 makes a line of
  // 15.6 and a reserve of 37.44.
  const float size = std::clamp(std::fmax(std::fmin(box_height, box.width), 1.0f) * 0.065f, 8.0f, 240.0f);
  const float line = size * std::fmax(box.lineHeight, 1.0f);
  bool changed = upkeep::sync_sticker_author_text_reserve(world, entity, line * 2.4f);

  // The box is fetched again because reserving room may have changed it; the label has to be
  // placed by the values that hold now.
  const TextBoxContent& fitted = *world.get<TextBoxContent>(entity);
  const float p = fitted.padding;
  const float inner = std::fmax(fitted.width - 2.0f * p, 0.0f);
  TextContent run = TextContent::make(name, size).with_font(fitted.fontId);
  // The label takes 90 percent of the text's alpha, so it fades along with the note's text.
  run.color = {kLabelGrey, kLabelGrey, kLabelGrey, std::clamp(fitted.color[3] * 0.9f, 0.0f, 1.0f)};
  run.max_width = inner;
  Transform placed;
  // The left edge lies half the width away from the note's origin. A box of 200 by 300 without
  // padding puts the label at (-100, 144).
  placed.position = {p - fitted.width / 2.0f, box_height / 2.0f - p - kLabelOffset};
  const BoundingBox bounds{{0.0f, 0.0f}, {inner, line}};

  // The label goes one step above its note. At the largest value it shares the note's, since
  // adding one would wrap round to 0 and drop it to the bottom.
  const auto* local_z = world.get<LocalZ>(entity);
  const LocalZ label_local_z{local_z == nullptr ? 1u
                             : local_z->value == std::numeric_limits<std::uint32_t>::max() ? local_z->value
                                                                                            : local_z->value + 1};
  // The same step for the signed index, where going past the maximum would be undefined behaviour.
  // The label stays in the note's layer.
  const auto* z = world.get<ZIndex>(entity);
  const ZIndex label_z = z == nullptr ? ZIndex{1, varkel_core::components::z_index::kNormalLayer}
                         : ZIndex{z->value == std::numeric_limits<std::int32_t>::max() ? z->value : z->value + 1, z->layer};

  // An existing label child is reused, so repeated visits do not pile up labels. A new one has
  // none of the components below yet, and a missing component counts as a difference.
  std::optional<EntityId> label = upkeep::find_author_label_child(world, entity);
  if (!label) {
    label = world.spawn(Parent{entity}, NonSelectable{}, StickerAuthorLabel{});
    changed = true;
  }
  const auto* current_run = world.get<TextContent>(*label);
  changed |= write_if(world, *label, std::move(run), current_run == nullptr || !same_run(*current_run, run));
  const auto* current_place = world.get<Transform>(*label);
  changed |= write_if(world, *label, placed,
                      current_place == nullptr || !near(current_place->position, placed.position) ||
                          std::fabs(current_place->rotation) > 0.0001f || !near(current_place->scale, {1.0f, 1.0f}));
  const auto* current_bounds = world.get<BoundingBox>(*label);
  changed |= write_if(world, *label, bounds,
                      current_bounds == nullptr || !near(current_bounds->min, bounds.min) ||
                          !near(current_bounds->max, bounds.max));
  const auto* current_local_z = world.get<LocalZ>(*label);
  changed |= write_if(world, *label, label_local_z, current_local_z == nullptr || !(*current_local_z == label_local_z));
  const auto* current_z = world.get<ZIndex>(*label);
  changed |= write_if(world, *label, label_z, current_z == nullptr || !(*current_z == label_z));
  const auto* link = world.get<StickerAuthorLink>(entity);
  // The link is stored on the note, not on the label, and is renewed when the label was made anew.
  // All these writes use |= rather than ||, because || would skip the later ones after the first
  // change.
  changed |= write_if(world, entity, StickerAuthorLink{label}, link == nullptr || link->author_label != label);
  return changed;
}

// The name the label shows: none while authors are hidden, or without a text box, an author
// or a name that is more than white space.
std::optional<std::string> label_name(const VoskWorld& world, EntityId entity, bool show_authors) {
  // Reads the world without changing it, so update_world() can use the same answer for the label
  // and for the choice of layout.
  const auto* author = world.get<StickerAuthor>(entity);
  if (!show_authors || author == nullptr || world.get<TextBoxContent>(entity) == nullptr) return std::nullopt;
  std::string name = trim::trimmed(author->display_name);
  if (name.empty()) return std::nullopt;
  return name;
}

// The label with its name, or none and no room kept; whether anything changed.
bool keep_author_label(VoskWorld& world, EntityId entity, const std::optional<std::string>& name) {
  if (name) return show_author(world, entity, *name);
  const bool keeps_room = world.get<TextBoxContent>(entity) != nullptr && world.get<StickerAuthor>(entity) != nullptr;
  // Giving the room back is done before the return and kept in a variable; inside the || below it
  // would be skipped whenever a label was removed.
  const bool reserve = keeps_room && upkeep::sync_sticker_author_text_reserve(world, entity, 0.0f);
  return upkeep::remove_author_label(world, entity) || reserve;
}

}  // namespace

std::vector<EntityId> StickerPlugin::visit_list(const VoskWorld& world) const {
  std::vector<EntityId> visits;
  const auto is_element = [&](EntityId entity) {
    return world.get<StickerMarker>(entity) != nullptr || world.get<StickerStackMarker>(entity) != nullptr;
  };
  // After a change of the author setting, notes that are not dirty themselves need a visit too, so
  // both kinds are listed in full.
  if (authors_dirty_ || world.dirty.all_changed) {
    world.each<StickerMarker>([&](EntityId entity, const StickerMarker&) { visits.push_back(entity); });
    world.each<StickerStackMarker>([&](EntityId entity, const StickerStackMarker&) { visits.push_back(entity); });
  } else {
    for (const EntityId entity : world.dirty.entities_for_components(
             {key_of<StickerMarker>(), key_of<StickerStackMarker>(), key_of<StickerStack>(),
              key_of<StickerStackAnimation>(), key_of<Transform>(), key_of<TextBoxContent>(), key_of<BoundingBox>(),
              key_of<ZIndex>(), key_of<StickerAuthor>()})) {
      // Components such as Transform and BoundingBox also sit on other entities, so the dirty ones
      // are filtered down to notes and stacks.
      if (is_element(entity)) visits.push_back(entity);
    }
  }
  return visits;
}

void StickerPlugin::update_world(VoskWorld& world, std::span<const EntityId> /*entities*/, double /*now_ms*/) {
  std::vector<EntityId> visits = visit_list(world);
  const std::optional<EntityId> hovered = stack_upkeep::hovered_stack(world);
  // This runs before the early return, so the animation state is renewed even when nothing was
  // changed. continuous_update_delay_ms() reads it to ask for further frames.
  animating_ = stack_upkeep::scan_animations(world, hovered, visits);
  // Cleared only after visit_list() has read it, or the full visit would be lost.
  authors_dirty_ = false;
  if (visits.empty()) return;
  // The rescaled list is filled in this order and so is sorted too, which the binary search
  // further down relies on.
  std::ranges::sort(visits);
  std::vector<EntityId> rescaled;
  // All visited notes are folded before the first stack is visited, so the stacks never meet a
  // visited note with a scale still waiting.
  for (const EntityId entity : visits) {
    if (world.get<StickerMarker>(entity) != nullptr && fold_scale(world, entity)) rescaled.push_back(entity);
  }
  // The clock starts before the stacks, so their time also counts against the layout budget.
  const double start = clock_.now_ms();
  FontManager* fonts = font_manager(world);
  const float dt = stack_upkeep::frame_step(world);
  for (const EntityId entity : visits) {
    if (world.get<StickerStackMarker>(entity) != nullptr) stack_upkeep::visit_stack(world, entity, hovered, dt, fonts);
  }
  const auto view = view_of(world);
  bool laid_out = false;
  for (const EntityId entity : visits) {
    if (world.get<StickerMarker>(entity) == nullptr) continue;
    offer_sort_keys(world, entity);
    const bool rules = hold_text_rules(world, entity);
    const std::optional<std::string> name = label_name(world, entity, show_authors_);
    const bool label = keep_author_label(world, entity, name);
    const auto* box = world.get<TextBoxContent>(entity);
    if (fonts == nullptr || box == nullptr) continue;
    // A note that changed its size or its label is laid out at once; others that wait for a
    // layout while they are in view, the first at any cost and the rest within the budget.
    bool due = std::ranges::binary_search(rescaled, entity) || label || (rules && name);
    // The order of the tests matters: layout_immediate() is asked only while the budget holds or
    // nothing has been laid out yet. A note laid out at once also uses up that free first turn.
    if (!due && box->needsLayout) {
      due = (!laid_out || clock_.now_ms() - start <= kLayoutBudgetMs) &&
            varkel_plugin_text::system::layout_immediate(world, entity, view);
    }
    if (!due) continue;
    (void)varkel_plugin_text::system::sync_textbox(entity, world, *fonts);
    laid_out = true;
  }
}

void StickerPlugin::configure(const varkel_base::json::Json& config) {
  const auto found = config.is_object() ? config.find("showAuthors") : config.end();
  // A config without the key, with a value that is not a boolean, or with the value already in
  // force changes nothing and spares the full visit.
  if (found == config.end() || !found->is_boolean() || found->get<bool>() == show_authors_) return;
  show_authors_ = found->get<bool>();
  authors_dirty_ = true;
}

// Covers notes and stacks, but not the author labels, which are separate child entities with a
// marker of their own.
bool StickerPlugin::owns_entity(const VoskWorld& world, EntityId entity) const {
  return world.get<StickerMarker>(entity) != nullptr || world.get<StickerStackMarker>(entity) != nullptr;
}

std::vector<varkel_core::component_type::Key> StickerPlugin::deps() const {
  // Built once and copied for the caller. The visual link is listed because the sheet to draw is
  // found through it.
  static const std::vector<varkel_core::component_type::Key> kDeps{
      key_of<StickerMarker>(), key_of<StickerStackMarker>(), key_of<StickerStack>(), key_of<StickerStackAnimation>(),
      key_of<StickerStackVisualLink>()};
  return kDeps;
}

}  // namespace varkel_plugin_sticker::plugin
