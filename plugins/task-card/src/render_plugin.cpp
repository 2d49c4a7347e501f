/*
 * Keeps the shapes, title text and child entities of task cards in step with their TaskCard data.
 * update_world decides from the dirty sets, font loading, the camera and missing title layouts
 * whether to rebuild nothing, the changed cards or all of them. rebuild gathers those cards and an
 * index from card and slot to child entity, which the steps of rebuild_card share so that children
 * are reused. Those steps run in a fixed order, from scale and title layout through height to
 * body, rows and scroll buttons, because later ones read sizes set by earlier ones. prepare only
 * counts cards.
 */
#include <varkel_plugin_task_card/render_plugin.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

#include <varkel_core/click_action.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_task_card/children.hpp>
#include <varkel_plugin_task_card/components.hpp>
#include <varkel_plugin_task_card/set_if_changed.hpp>
#include <varkel_plugin_task_card/size.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/sync.hpp>

#include "text_rules.hpp"

namespace varkel_plugin_task_card::renderer {
namespace {

using components::TaskCard;
using text_rules::blank;
using text_rules::font_manager;
using components::TaskCardOwned;
using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::components::NonSelectable;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::components::runtime_resources::CameraViewport;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::Shadow;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_shape_element::components::Stroke;
using varkel_plugin_text::components::TextBoxContent;
using varkel_plugin_text_element::font_manager::FontManager;

constexpr ShapeColor kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr ShapeColor kButtonFill{1.0f, 1.0f, 1.0f, 0.96f};
constexpr ShapeColor kButtonRing{0.8f, 0.82f, 0.86f, 1.0f};
constexpr ShapeColor kArrowFill{0.34f, 0.37f, 0.43f, 1.0f};
// The chip texts laid out with their card, so that new chips show their text at once.
constexpr std::uint8_t kTextSlots[] = {slot::kStatusText, slot::kDateText, slot::kAvatarInitials, 41, 43, 45, 47, 49, 51, 53, 55};

// Two missing viewports count as the same view, one missing and one present as a change. The
// numbers are compared exactly, so even a tiny pan or zoom makes update_world scan the layouts
// again.
bool same_view(const std::optional<CameraViewport>& a, const CameraViewport* b) {
  if (!a || b == nullptr) return !a && b == nullptr;
  return a->center == b->center && a->half_width == b->half_width && a->half_height == b->half_height &&
         a->zoom == b->zoom;
}

std::optional<varkel_plugin_text::system::View> view_of(const VoskWorld& world) {
  const auto* viewport = world.resource<CameraViewport>();
  if (viewport == nullptr) return std::nullopt;
  return varkel_plugin_text::system::View{viewport->center.x, viewport->center.y, viewport->half_width,
                                          viewport->half_height, viewport->zoom};
}

// The cards whose own deps or whose children's changed, in entity order.
std::vector<EntityId> changed_cards(const VoskWorld& world) {
  std::vector<EntityId> cards;
  // A dirty entity stands for itself if it is a card, otherwise for the card that owns it.
  // Children whose card is gone add nothing here and are left to remove_orphans.
  for (const EntityId entity : world.dirty.entities_for_components(TASK_CARD_DEPS())) {
    if (world.get<TaskCard>(entity) != nullptr) {
      cards.push_back(entity);
    } else if (const auto* owned = world.get<TaskCardOwned>(entity);
               owned != nullptr && world.get<TaskCard>(owned->card) != nullptr) {
      cards.push_back(owned->card);
    }
  }
  // With a card and two of its children dirty, the card is listed three times. unique drops only
  // neighbouring repeats, so the sort has to come first for the card to be rebuilt once.
  std::ranges::sort(cards);
  cards.erase(std::unique(cards.begin(), cards.end()), cards.end());
  return cards;
}

// Ids are collected first so that rebuild_card can spawn, despawn and write components after the
// walk has ended.
std::vector<EntityId> every_card(const VoskWorld& world) {
  std::vector<EntityId> cards;
  world.each<TaskCard>([&](EntityId entity, const TaskCard&) { cards.push_back(entity); });
  return cards;
}

// Every child whose card is gone.
void remove_orphans(VoskWorld& world) {
  // Despawning waits for the end of the walk, so the storage does not change under it.
  std::vector<EntityId> orphans;
  world.each<TaskCardOwned>([&](EntityId child, const TaskCardOwned& owned) {
    if (!world.contains(owned.card)) orphans.push_back(child);
  });
  for (const EntityId child : orphans) (void)world.despawn(child);
}

// The card's height follows its title and rows (or its collapsed height), and its title box
// clips a title that does not fit.
void height_step(VoskWorld& world, EntityId card) {
  auto* data = world.get_mut<TaskCard>(card);
  auto* box = world.get_mut<TextBoxContent>(card);
  TitleState title = title_state(box);
  bool non_blank = false;
  if (box != nullptr) {
    // The box's text wins over the stored title, which is how an edit in place reaches the card. A
    // title changed in the record must therefore go into the box first, as show_record_title does,
    // or it is overwritten here.
    std::string text = box->content.to_plain_text();
    non_blank = !blank(text);
    if (text != data->title) data->title = std::move(text);
  }
  // Editing suspends the collapse, so the whole title shows while it is typed.
  const bool collapsed = data->collapsedHeight && !title.editing;
  bool overflow = collapsed;
  // A title with text but a height below 1 has not been measured. Its target would come out as if
  // it had one line, so the card keeps its present height until a layout exists, and a collapsed
  // card is taken to overflow meanwhile. A blank title has nothing to measure and passes.
  if (data->width > 0.0f && !(non_blank && title.text_height < 1.0f)) {
    const float target = target_height(*data, title);
    if (std::fabs(data->height - target) > 0.5f) data->height = target;
    const CardMeasures m = measures_of(*data);
    // With font size 17, text height 40.8 and padding 1.36 the natural height is 67.32. Collapsed
    // to 50, the test is 66.82 > 50 and the title is clipped; collapsed to 67 it is not.
    overflow = collapsed && natural_height(m.F, title.text_height, title.padding, m.M, m.T) - 0.5f > target;
  }
  if (box != nullptr && box->overflowClip != overflow) {
    box->overflowClip = overflow;
    box->needsLayout = true;
    world.dirty.mark_component_changed<TextBoxContent>(card);
  }
}

// The card entity itself carries the coloured rectangle, and the white panel is a child laid over
// it, so the colour shows only as a stripe on the left and a thin border on the other sides.
void body_and_panel(VoskWorld& world, ChildIndex& index, EntityId card, const TaskCard& data, std::int32_t z) {
  const float W = data.width, H = data.height;
  const CardMeasures m = measures_of(data);
  const float R = card_corner_radius(W, H);
  set_if_changed(world, card, Geometry::sized(ShapeKind::RoundedRect, W, H, R));
  set_if_changed(world, card, Fill::solid(parse_shape_color(data.color)));
  set_if_changed(world, card, Stroke{{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f});
  set_if_changed(world, card, BoundingBox{{-W / 2.0f, -H / 2.0f}, {W / 2.0f, H / 2.0f}});
  const Shadow shadow{{0.0f, 0.0f, 0.0f, 0.09f}, 0.0f, 0.05f * m.s, 0.28f * m.s, 0.85f, 1.0f};
  if (const auto* current = world.get<Shadow>(card); current == nullptr || !(*current == shadow)) {
    world.put(card, Shadow(shadow));
  }
  // The border is 1.2% of the shorter side, held between 1 and 4.
  const float b = std::min(std::max(0.012f * std::min(W, H), 1.0f), 4.0f);
  // For a 340 by 168 card with font size 17, the stripe is 3.4 and b is 2.016, so pw is 334.584
  // and the centre moves right by 0.692. The panel then runs from -166.6 to 167.984, which is one
  // stripe in from the left edge and one border in from the right.
  const float pw = std::max(W - m.stripe - b, 1.0f), ph = std::max(H - 2.0f * b, 1.0f);
  upsert_shape(world, index, card, slot::kPanel, {kWhite, (m.stripe - b) / 2.0f, 0.0f, pw, ph, std::max(R - b, 2.0f), z, 1});
}

// The values that differ between the two buttons. centre and rotation are already in world terms,
// and the sign of delta gives the scroll direction.
struct ScrollButton {
  std::uint8_t button_slot = 0;
  std::uint8_t arrow_slot = 0;
  varkel_core::Vec2 centre;
  float rotation = 0.0f;
  float radius = 0.0f;
  float delta = 0.0f;
  std::int32_t z = 0;
};

// One scroll button in world coordinates (no parent), and its arrow.
void scroll_btn(VoskWorld& world, ChildIndex& index, EntityId card, const ScrollButton& look) {
  const float BS = look.radius;
  EntityId button;
  if (const auto found = index.find({card, look.button_slot}); found != index.end()) {
    button = found->second;
  } else {
    // The click names the card as its entity, not the button, because the title box to scroll sits
    // on the card.
    varkel_core::click_action::ClickAction action{
        {std::string(varkel_core::click_action::kind::kTextScroll),
         Json{{"entity", varkel_core::entity::to_json(card)}, {"delta", varkel_base::json::from_f32(look.delta)}}}};
    button = world.spawn(TaskCardOwned{card, look.button_slot}, NonSelectable{}, std::move(action));
    index.emplace(std::pair{card, look.button_slot}, button);
  }
  Transform placed;
  placed.position = look.centre;
  placed.rotation = look.rotation;
  set_if_changed(world, button, placed);
  set_if_changed(world, button, Geometry::circle(BS));
  set_if_changed(world, button, Fill::solid(kButtonFill));
  set_if_changed(world, button, Stroke{kButtonRing, std::max(0.12f * BS, 1.0f)});
  set_if_changed(world, button, BoundingBox{{-BS, -BS}, {BS, BS}});
  set_if_changed(world, button, ZIndex{z_above(look.z, 3)});

  EntityId arrow;
  if (const auto found = index.find({card, look.arrow_slot}); found != index.end()) {
    arrow = found->second;
  } else {
    arrow = world.spawn(TaskCardOwned{card, look.arrow_slot}, NonSelectable{});
    index.emplace(std::pair{card, look.arrow_slot}, arrow);
  }
  set_if_changed(world, arrow, placed);
  set_if_changed(world, arrow, Geometry::sized(ShapeKind::Triangle, 0.95f * BS, 0.7f * BS));
  set_if_changed(world, arrow, Fill::solid(kArrowFill));
  set_if_changed(world, arrow, BoundingBox{{-0.475f * BS, -0.35f * BS}, {0.475f * BS, 0.35f * BS}});
  // One step higher than the button's 3, so the button's fill does not cover the arrow.
  set_if_changed(world, arrow, ZIndex{z_above(look.z, 4)});
}

void scroll_buttons(VoskWorld& world, ChildIndex& index, EntityId card, const TaskCard& data, std::int32_t z) {
  const auto* box = world.get<TextBoxContent>(card);
  if (box == nullptr || !box->overflowClip) {
    // The loop despawns by slot number, so the scroll slots must stay numbered in a row from the
    // up arrow to the down button, with no other slot between them.
    for (std::uint8_t s = slot::kScrollUpArrow; s <= slot::kScrollDownButton; ++s) despawn_child(world, index, card, s);
    return;
  }
  const CardMeasures m = measures_of(data);
  // With font size 17 the radius is 6.12 and the margin 5.1. On a 340 by 50 card the upper button
  // is centred at (158.78, -13.78) and the lower one 15.3 further down, at 1.52.
  const float BS = std::min(std::max(0.36f * m.F, 6.0f), 9.0f);
  const float BP = 0.3f * m.F;
  const float L = box->lineHeight * m.F;
  // Position and rotation are copied out before scroll_btn runs, since its spawns and puts may
  // move the storage these pointers refer to.
  const auto* transform = world.get<Transform>(card);
  const varkel_core::Vec2 p = transform != nullptr ? transform->position : varkel_core::Vec2{};
  const float r = transform != nullptr ? transform->rotation : 0.0f;
  // Turns a point by the card's rotation and then adds its position. Scale is left out because
  // bake_card_scale has already folded it into the card's size.
  const auto to_world = [&](float x, float y) {
    return varkel_core::Vec2{p.x + (x * std::cos(r) - y * std::sin(r)), p.y + (x * std::sin(r) + y * std::cos(r))};
  };
  const float x = data.width / 2.0f - BP - BS, y = -data.height / 2.0f + BP + BS;
  scroll_btn(world, index, card, {slot::kScrollUpButton, slot::kScrollUpArrow, to_world(x, y), r, BS, -L, z});
  scroll_btn(world, index, card,
             {slot::kScrollDownButton, slot::kScrollDownArrow, to_world(x, y + 2.5f * BS), r + std::numbers::pi_v<float>,
              BS, L, z});
}

std::int32_t z_of(const VoskWorld& world, EntityId card) {
  const auto* z = world.get<ZIndex>(card);
  return z != nullptr ? z->value : 0;
}

// The title is laid out once to learn its height, and again after the second sync_title has fitted
// the box to the new card height. Without fonts the shapes and rows are still built, but no text
// is laid out.
void rebuild_card(VoskWorld& world, ChildIndex& index, EntityId card, FontManager* fonts) {
  bake_card_scale(world, card);
  sync_title(world, card);
  if (fonts != nullptr) (void)varkel_plugin_text::system::sync_textbox(card, world, *fonts);
  height_step(world, card);
  const std::int32_t z = z_of(world, card);
  // Passing a copy keeps the data valid while the callee spawns children and writes components,
  // which may move the stored card.
  body_and_panel(world, index, card, TaskCard(*world.get<TaskCard>(card)), z);
  sync_title(world, card);
  const TaskCard rows = *world.get<TaskCard>(card);
  meta_row(world, index, card, rows, z);
  tag_row(world, index, card, rows, z);
  scroll_buttons(world, index, card, TaskCard(*world.get<TaskCard>(card)), z);
  if (fonts == nullptr) return;
  (void)varkel_plugin_text::system::sync_textbox(card, world, *fonts);
  // This runs after the rows are built, because they decide which chips exist; slots without a
  // child are skipped.
  for (const std::uint8_t s : kTextSlots) {
    if (const auto found = index.find({card, s}); found != index.end()) {
      (void)varkel_plugin_text::system::sync_textbox(found->second, world, *fonts);
    }
  }
}

}  // namespace

void TaskCardPlugin::update_world(VoskWorld& world, std::span<const EntityId> /*entities*/, double /*now_ms*/) {
  const FontManager* fonts = font_manager(world);
  const bool fonts_now = fonts != nullptr && fonts->is_any_loading();
  // Stays true for one update after loading ends, so text measured while fonts were still arriving
  // is laid out once more.
  const bool font_change = fonts_now || fonts_were_loading_;
  fonts_were_loading_ = fonts_now;

  // A despawn counts as a change to everything because only a full rebuild removes orphans.
  const bool everything = world.dirty.all_changed || !world.dirty.despawned.empty();
  const bool dirty = everything || !changed_cards(world).empty();
  // Any change may leave a title unmeasured, so the scan has to start over.
  if (dirty) layouts_settled_ = deferred_layouts_ = false;
  // The scan passes the view to the layout call, so a title put off under the old camera gets
  // another try under the new one.
  if (const auto* viewport = world.resource<CameraViewport>(); !same_view(last_camera_, viewport)) {
    last_camera_ = viewport != nullptr ? std::optional(*viewport) : std::nullopt;
    layouts_settled_ = false;
  }
  bool waiting = false;
  if (!layouts_settled_) waiting = settle_scan(world);
  if (!dirty && !font_change && !waiting) return;
  rebuild(world, everything || font_change || waiting ? RebuildScope::Every : RebuildScope::Changed);
}

// Looks for a card whose title has text but no usable layout, and returns true once one has been
// laid out, which makes update_world rebuild every card.
bool TaskCardPlugin::settle_scan(VoskWorld& world) {
  const auto view = view_of(world);
  bool deferred = false;
  bool stopped = false;
  world.each<TaskCard>([&](EntityId card, const TaskCard& data) {
    // The walk cannot be broken off, so once one layout has succeeded the remaining cards are
    // passed over. The next update scans again.
    if (stopped || blank(data.title)) return;
    const auto* box = world.get<TextBoxContent>(card);
    if (box != nullptr && box->layoutCache && box->layoutCache->content_height >= 1.0f) return;
    if (!varkel_plugin_text::system::layout_immediate(world, card, view)) {
      deferred = true;
      return;
    }
    stopped = true;
  });
  deferred_layouts_ = deferred;
  // Titles that were only deferred still count as settled, so they are not retried on each update
  // but after a change or a camera move.
  layouts_settled_ = !stopped;
  return stopped;
}

void TaskCardPlugin::rebuild(VoskWorld& world, RebuildScope scope) {
  // Orphans appear only when a card goes, and a despawn rebuilds every card.
  if (scope == RebuildScope::Every) remove_orphans(world);
  const std::vector<EntityId> cards = scope == RebuildScope::Every ? every_card(world) : changed_cards(world);
  // Built after the orphans are gone, so the index holds no despawned child.
  ChildIndex index = scope == RebuildScope::Every ? build_child_index(world) : build_child_index(world, cards);
  FontManager* fonts = font_manager(world);
  for (const EntityId card : cards) rebuild_card(world, index, card, fonts);
}

std::vector<varkel_core::component_type::Key> TaskCardPlugin::deps() const { return TASK_CARD_DEPS(); }

// Adds nothing to the render items.
void TaskCardPlugin::prepare(const VoskWorld& world, std::span<const EntityId> /*entities*/,
                             varkel_renderer::runtime::PrepareContext& /*context*/,
                             std::vector<varkel_renderer::runtime::RenderItem>& /*out*/) {
  std::uint32_t count = 0;
  world.each<TaskCard>([&](EntityId, const TaskCard&) { ++count; });
  card_count_ = count;
}

}  // namespace varkel_plugin_task_card::renderer
