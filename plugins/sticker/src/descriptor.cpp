/*
 * Answers the editor's questions about notes and stacks: which entities belong to the plugin, what
 * the options panel shows, how a selection is recoloured or reshaped, and when a drag pulls a new
 * note off a stack. Marker components tell the two kinds apart: a note keeps its colour in a Fill,
 * while a stack keeps its colour as text in StickerStack and its title on a child entity. Hovering
 * and detaching share one hit test, so they agree on where a stack can be grabbed.
 */
#include <varkel_plugin_sticker/descriptor.hpp>

#include <cmath>
#include <memory>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_sticker/bounds.hpp>
#include <varkel_plugin_sticker/colors.hpp>
#include <varkel_plugin_sticker/components.hpp>
#include <varkel_plugin_sticker/factory.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/ui_json.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>

#include "note_size.hpp"

namespace varkel_plugin_sticker {
namespace {

using varkel_base::json::from_f32;
using varkel_base::json::Json;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_text::components::TextBoxContent;

constexpr float kWideAspect = 2.0f;
// Matches the factory's default note of 160 by 180, so a note made normal at height 180 is 160
// wide again.
constexpr float kNormalAspect = 0.8888889f;  // 160 / 180

Json point(float x, float y) { return Json{{"x", from_f32(x)}, {"y", from_f32(y)}}; }

// The note's text area on the board: the note less its default padding on every side.
Json text_world_bounds(Vec2 at, float w, float h) {
  const float p = note_size::note_padding(w, h);
  // The corners are relative to the note's centre. When the padding exceeds half a side they
  // cross: width 100 with padding 60 gives x0 = 10 and x1 = -10. The fmin and fmax below put them
  // back in order, so min never exceeds max.
  const float x0 = p - w / 2.0f;
  const float x1 = w / 2.0f - p;
  const float y0 = p - h / 2.0f;
  const float y1 = h / 2.0f - p;
  return Json{{"min", point(at.x + std::fmin(x0, x1), at.y + std::fmin(y0, y1))},
              {"max", point(at.x + std::fmax(x0, x1), at.y + std::fmax(y0, y1))}};
}

// The note made wide or normal at its height; whether it changed.
bool reshape(VoskWorld& world, EntityId entity, std::string_view kind) {
  // An unknown kind gives 0, which the check below turns into "nothing changed".
  const float aspect = kind == "wide" ? kWideAspect : kind == "normal" ? kNormalAspect : 0.0f;
  const auto* geometry = world.get<Geometry>(entity);
  if (aspect == 0.0f || world.get<components::StickerMarker>(entity) == nullptr || geometry == nullptr ||
      geometry->kind != ShapeKind::Rect) {
    return false;
  }
  // Height is kept and width follows from it: at height 180, "wide" gives 360 and "normal" gives
  // 160. Both sides are held to at least 1, so a degenerate note still gets a usable size.
  const float h = std::fmax(geometry->b, 1.0f);
  const float u = std::fmax(aspect * h, 1.0f);
  // Widths less than 0.1 apart count as equal, so rounding in the aspect constants doesn't cause a
  // needless resize.
  if (std::fabs(u - std::fmax(geometry->a, 1.0f)) < 0.1f) return false;
  note_size::apply_note_size(world, entity, {u, h, 1.0f, true});
  return true;
}

// Returns whether the fill was replaced. The new fill is solid, so a gradient is dropped when the
// colour differs; a fill whose main colour already matches is left as it is. Text that can't be
// read as hex stands for the default sticker colour.
bool recolour(VoskWorld& world, EntityId entity, std::string_view text) {
  const auto* fill = world.get<Fill>(entity);
  if (fill == nullptr) return false;
  const auto colour = colors::parse_hex_color(text);
  if (fill->color == colour) return false;
  world.put(entity, Fill::solid(colour));
  return true;
}

bool recolour_stack(VoskWorld& world, EntityId entity, const std::string& text) {
  auto* stack = world.get_mut<components::StickerStack>(entity);
  // The stack keeps the colour as text and compares it as text, so the same colour spelled
  // differently counts as a change.
  if (stack == nullptr || stack->color == text) return false;
  stack->color = text;
  world.dirty.mark_component_changed<components::StickerStack>(entity);
  return true;
}

// The title's box on the board: its local box under the stack's position and scale.
Json title_world_bounds(const Transform& stack, const Transform& title, const TextBoxContent& box) {
  const Vec2 at = title.position;
  // The title's position is its top-left corner within the stack: at (10, 20) with width 50 and
  // height 30 it spans (10, 20) to (60, 50). A title without a height yields a box of zero height.
  const BoundingBox local{at, {at.x + box.width, at.y + box.height.value_or(0.0f)}};
  const BoundingBox world = local.to_world(stack.position, stack.scale);
  return Json{{"min", point(world.min.x, world.min.y)}, {"max", point(world.max.x, world.max.y)}};
}

// The colour appears both at the top level, under the same key notes use, and inside the stack's
// own object. The text part is added only when a title child with a text box exists.
Json stack_options(const VoskWorld& world, EntityId entity, const components::StickerStack& stack) {
  Json out{{"fillColor", stack.color},
           {"stickerStack", {{"fillColor", stack.color}, {"width", from_f32(stack.width)}, {"height", from_f32(stack.height)}}}};
  const auto title = bounds::find_stack_title_child(world, entity);
  const auto* box = title ? world.get<TextBoxContent>(*title) : nullptr;
  if (box == nullptr) return out;
  Json text = varkel_plugin_text::ui_json::build_text_ui_json(*box, nullptr);
  const auto synced = world.synced_of(*title);
  // The text belongs to the child, not to the selected stack, so its id is passed along. The
  // synced id is preferred; the local entity bits stand in when there is none.
  text["textEntityId"] = synced ? synced->value : title->to_bits();
  const auto* placed = world.get<Transform>(entity);
  const auto* title_placed = world.get<Transform>(*title);
  if (placed != nullptr && title_placed != nullptr) text["textWorldBounds"] = title_world_bounds(*placed, *title_placed, *box);
  out["text"] = std::move(text);
  return out;
}

}  // namespace

// Tests the pointer against the stack's rotated rectangle. Only the size of the bounding box is
// used, and the rectangle is taken to be centred on the transform's position.
bool sticker_stack_hover_hit(const VoskWorld& world, const varkel_core::tools::InputState& input, EntityId stack) {
  const auto* transform = world.get<Transform>(stack);
  const auto* box = world.get<BoundingBox>(stack);
  if (transform == nullptr || box == nullptr) return false;
  const Vec2 size = box->size();
  const float dx = input.world_position.x - transform->position.x;
  const float dy = input.world_position.y - transform->position.y;
  // Turning the pointer offset back by the stack's rotation lets a plain half-size comparison do.
  // At a quarter turn, c is 0 and s is 1, so an offset of (0, 50) is checked as 50 against half
  // the width.
  const float c = std::cos(transform->rotation);
  const float s = std::sin(transform->rotation);
  return std::fabs(c * dx + s * dy) <= std::fmax(size.x, 1.0f) / 2.0f &&
         std::fabs(c * dy - s * dx) <= std::fmax(size.y, 1.0f) / 2.0f;
}

bool StickerPluginDescriptor::owns_entity(VoskWorld& world, EntityId entity) const {
  return world.get<components::StickerMarker>(entity) != nullptr ||
         world.get<components::StickerStackMarker>(entity) != nullptr;
}

std::optional<Json> StickerPluginDescriptor::get_options(VoskWorld& world, EntityId entity) const {
  // Stacks are handled first because they have no text box requirement of their own; the note path
  // below gives no options without one.
  if (const auto* stack = world.get<components::StickerStack>(entity);
      stack != nullptr && world.get<components::StickerStackMarker>(entity) != nullptr) {
    return stack_options(world, entity, *stack);
  }
  const auto* box = world.get<TextBoxContent>(entity);
  if (!owns_entity(world, entity) || box == nullptr) return std::nullopt;
  const auto* fonts = world.resource<varkel_plugin_text_element::font_loading::FontManagerResource>();
  Json text = varkel_plugin_text::ui_json::build_text_ui_json(*box, fonts != nullptr ? fonts->manager.get() : nullptr);
  Json out = Json::object();
  const auto* fill = world.get<Fill>(entity);
  // The key is present even without a fill, holding null.
  out["fillColor"] = fill == nullptr ? Json(nullptr)
                                     : Json(varkel_plugin_text::ui_json::rgba_to_hex(fill->color.r, fill->color.g,
                                                                                     fill->color.b, fill->color.a));
  const auto* transform = world.get<Transform>(entity);
  const auto* bounds = world.get<BoundingBox>(entity);
  if (transform != nullptr && bounds != nullptr) {
    // The box is in local units, so the scale is applied to report the size on the board: a 160
    // wide box at scale 2 is reported as 320.
    const float w = (bounds->max.x - bounds->min.x) * transform->scale.x;
    const float h = (bounds->max.y - bounds->min.y) * transform->scale.y;
    // Checking the height first avoids dividing by zero; a note of no height is called normal.
    out["stickerSizeType"] = h > 0.0f && w / h >= kWideRatio ? "wide" : "normal";
    out["stickerWidth"] = from_f32(w);
    out["stickerHeight"] = from_f32(h);
    text["textWorldBounds"] = text_world_bounds(transform->position, w, h);
  }
  out["text"] = std::move(text);
  return out;
}

Capabilities StickerPluginDescriptor::get_capabilities(VoskWorld& world, EntityId entity) const {
  // The board joins every descriptor's answer for an entity: answering for all would call
  // every element a note.
  if (!owns_entity(world, entity)) return {};
  return {Capability::Text, Capability::Sticker};
}

void StickerPluginDescriptor::register_components(varkel_core::component_registry::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<factory::StickerFactory>());
  components.register_factory(std::make_unique<factory::StickerStackFactory>());
}

void StickerPluginDescriptor::register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const {
  // The marker on an entity decides which provider serves it, and both providers get the
  // descriptor's clock.
  bounds.register_matcher(
      [](const VoskWorld& world, EntityId entity) { return world.get<components::StickerMarker>(entity) != nullptr; },
      std::make_shared<const bounds::StickerBoundsProvider>(clock_));
  bounds.register_matcher(
      [](const VoskWorld& world, EntityId entity) { return world.get<components::StickerStackMarker>(entity) != nullptr; },
      std::make_shared<const bounds::StickerStackBoundsProvider>(clock_));
}

// Applies "fillColor" and "stickerSizeType" to each selected entity. Values that aren't strings
// are ignored, and the helpers skip entities they don't fit, so a mixed selection of notes and
// stacks can be passed as it is.
void StickerPluginDescriptor::update_selection(VoskWorld& world, Entities entities, const Json& update) const {
  if (!update.is_object()) return;
  const auto colour = update.find("fillColor");
  const auto size = update.find("stickerSizeType");
  const bool with_colour = colour != update.end() && colour->is_string();
  const bool with_size = size != update.end() && size->is_string();
  for (const EntityId entity : entities) {
    bool changed = with_colour && recolour_stack(world, entity, colour->get_ref<const std::string&>());
    // The helper stands on the left of the "or" so that it runs even when an earlier change
    // succeeded; swapped round, short-circuiting would skip it.
    changed = (with_size && reshape(world, entity, size->get_ref<const std::string&>())) || changed;
    changed = (with_colour && recolour(world, entity, colour->get_ref<const std::string&>())) || changed;
    if (!changed) continue;
    if (world.get<components::StickerStack>(entity) != nullptr) {
      world.dirty.mark_component_changed<components::StickerStack>(entity);
    }
    // The new colour or size lives in other components, so the marker is flagged to report the
    // note itself as changed.
    if (world.get<components::StickerMarker>(entity) != nullptr) {
      world.dirty.mark_component_changed<components::StickerMarker>(entity);
    }
  }
}

std::optional<varkel_core::plugin_registry::DetachDrag> StickerPluginDescriptor::select_begin_detach_drag(
    varkel_core::tools::ToolContext& ctx, EntityId entity, std::string_view user_id,
    std::string_view display_name) const {
  const auto* stack = ctx.world.get<components::StickerStack>(entity);
  if (stack == nullptr || !sticker_stack_hover_hit(ctx.world, ctx.input, entity)) return std::nullopt;
  const auto* transform = ctx.world.get<Transform>(entity);
  const Vec2 at = transform != nullptr ? transform->position : Vec2{};
  // The new note is a little smaller than the stack and shifted by a share of its own size. A 200
  // by 200 stack gives a 180 by 172 note, placed 32.4 to the right of the stack's position and
  // 10.32 less in y.
  const float w = 0.9f * stack->width;
  const float h = 0.86f * stack->height;
  // These are keys StickerFactory reads. No text is given, so the note starts empty, in the
  // stack's colour and with the dragging user as its author.
  Json note{{"type", components::kStickerType},
            {"x", from_f32(at.x + 0.18f * w)},
            {"y", from_f32(at.y - 0.06f * h)},
            {"width", from_f32(w)},
            {"height", from_f32(h)},
            {"color", stack->color},
            {"authorUserId", user_id},
            {"authorDisplayName", display_name}};
  return varkel_core::plugin_registry::DetachDrag{{std::move(note)}, varkel_core::preview::CursorStyle::Grabbing};
}

std::optional<bool> StickerPluginDescriptor::select_allows_hover_target(varkel_core::tools::ToolContext& ctx,
                                                                        EntityId entity) const {
  // Entities other than stacks get no answer, as opposed to a refusal; a stack can be hovered only
  // where the hit test succeeds.
  if (ctx.world.get<components::StickerStackMarker>(entity) == nullptr) return std::nullopt;
  return sticker_stack_hover_hit(ctx.world, ctx.input, entity);
}

}  // namespace varkel_plugin_sticker
