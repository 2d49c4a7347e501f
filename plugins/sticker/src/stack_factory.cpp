/*
 * Turns a JSON record into a sticker stack and back. Creating and updating share one path: it
 * reads the record, looks for a title the stack already has, builds the new title text from both,
 * then writes the components of the stack and of its title child, and last records the title in
 * the visual link. That link ties the stack to its title and its drawn layers, and removal follows
 * it to despawn them. Export reads the title through the same link and writes keys that the
 * creating path understands.
 */
#include <algorithm>
#include <string>

#include <varkel_base/try.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/entity_utils.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_plugin_sticker/bounds.hpp>
#include <varkel_plugin_sticker/factory.hpp>
#include <varkel_plugin_text/blocks_json.hpp>
#include <varkel_plugin_text/components.hpp>

#include "inserts.hpp"

namespace varkel_plugin_sticker::factory {
namespace {

using varkel_base::json::from_f32;
using varkel_core::components::BoundingBox;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::LocalZ;
using varkel_core::components::NonSelectable;
using varkel_core::components::NoRotation;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::tagged_json::member;
using varkel_core::tagged_json::number_or;
using varkel_plugin_text::components::TextBoxContent;
using varkel_plugin_text::components::TextBoxLinks;
using varkel_plugin_text::text_box::AutoFitMode;
using varkel_plugin_text::text_box::RichContent;
using varkel_plugin_text::text_box::TextAlignment;
using varkel_plugin_text::text_box::VerticalAlign;
using namespace components;
using namespace inserts;

constexpr float kDefaultSize = 176.0f;
constexpr std::string_view kDefaultColor = "#FFF7AE";
constexpr std::string_view kDefaultTitle = "Sticky stack";
constexpr varkel_plugin_text::text_box::Rgba kTitleColor{0.15f, 0.16f, 0.19f, 1.0f};
// One above the highest layer number, 4, that the stack upkeep passes for the card's layers.
constexpr std::uint32_t kTitleLocalZ = 5;

// Returns the value under key only if the given type test accepts it, so a value of the wrong type
// counts as absent: a color of 5 gives the default colour.
const Json* typed(const Json& record, std::string_view key, bool (Json::*is)() const noexcept) {
  const Json* value = member(record, key);
  return value != nullptr && (value->*is)() ? value : nullptr;
}

// The record's title, unless the title is being edited or the record names none.
RichContent title_content(const Json& record, const TextBoxContent* existing) {
  if (existing != nullptr && (existing->isEditing || existing->jsEditing)) return existing->content;
  // Blocks win over plain text when the record has both. An empty array still counts as blocks and
  // gives a title without any, rather than falling through to the text.
  if (const Json* blocks = typed(record, "blocks", &Json::is_array)) {
    return RichContent{varkel_plugin_text::blocks_json::parse_blocks(*blocks)};
  }
  if (const Json* text = typed(record, "text", &Json::is_string)) {
    return RichContent::from_plain(text->get_ref<const std::string&>());
  }
  // An update that names no title keeps the one already there; the default is for stacks without a
  // text box.
  if (existing != nullptr) return existing->content;
  return RichContent::from_plain(kDefaultTitle);
}

// The record's size is taken as it stands, then the existing one; the clamp applies only to the
// size derived from the note. A note of 176 gives 29.92, one of 80 gives 13.6 raised to 16, and
// one of 300 gives 51 cut to 30.
float title_font_size(const Json& record, const TextBoxContent* existing, float width, float height) {
  if (const Json* size = typed(record, "fontSize", &Json::is_number)) return number_or(size, 0.0f);
  if (existing != nullptr) return existing->fontSize;
  return std::clamp(0.17f * std::fmin(width, height), 16.0f, 30.0f);
}

// A fresh single-line box: nothing of a previous title box but its text and size carries over.
TextBoxContent title_box(const bounds::StackTitleLayout& layout, float font_size, RichContent content) {
  TextBoxContent box = TextBoxContent(layout.width).with_font(std::string(varkel_plugin_text::components::kDefaultFontId));
  box.height = layout.height;
  // Both sizes start equal; a later resize multiplies them by the same factor.
  box.fontSize = box.baseFontSize = font_size;
  box.color = kTitleColor;
  box.padding = 0.0f;
  box.minFontSize = 12.0f;
  box.maxFontSize = 72.0f;
  box.autoFit = AutoFitMode::ShrinkToFit;
  box.singleLine = true;
  box.overflowClip = true;
  box.singleLineFit = true;
  box.alignment = TextAlignment::Left;
  box.verticalAlign = VerticalAlign::Center;
  box.autoFitWrapWidth.reset();
  box.narrowWrap = false;
  box.needsLayout = true;
  box.content = std::move(content);
  return box;
}

}  // namespace

// Tries the visual link first, then searches for a labelled child of the stack, so a title is
// still found and reused when the link is missing or out of date.
std::optional<EntityId> find_stack_title_child(const VoskWorld& world, EntityId stack) {
  if (auto linked = bounds::find_stack_title_child(world, stack)) return linked;
  std::optional<EntityId> found;
  world.each<Parent, StickerStackTitleLabel>([&](EntityId entity, const Parent& parent, const StickerStackTitleLabel&) {
    // The loop runs over every labelled title in the world, so the check on found keeps the first
    // match.
    if (!found && parent.entity == stack) found = entity;
  });
  return found;
}

// Serves both for a new stack and for an existing one. Size and colour missing from the record
// fall back to the defaults, not to the stack's present values, whereas a missing title text or
// font size is taken from the title already there.
ComponentResult StickerStackFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  const float width = number_or(record, "width", kDefaultSize);
  const float height = number_or(record, "height", kDefaultSize);
  const Json* color = typed(record, "color", &Json::is_string);
  StickerStack note{color != nullptr ? color->get<std::string>() : std::string(kDefaultColor), width, height};
  // Read as a note's: a z given by the host on creation, or by "bring to front", must hold.
  const ZIndex z{varkel_core::tagged_json::record_z(record), varkel_core::components::z_index::kNormalLayer};

  const std::optional<EntityId> found = find_stack_title_child(world, entity);
  std::optional<TextBoxContent> existing;
  if (found) {
    if (const auto* box = world.get<TextBoxContent>(*found)) existing = *box;
  }
  // Stays null when the stack has no title text yet, which lets title_content and title_font_size
  // fall through to their defaults.
  const TextBoxContent* previous = existing ? &*existing : nullptr;
  const bounds::StackTitleLayout layout = bounds::stack_title_layout(width, height);
  TextBoxContent title_text =
      title_box(layout, title_font_size(record, previous, width, height), title_content(record, previous));

  // An entity that already has a Transform keeps it, so x and y in the record count only when the
  // stack is first placed.
  if (world.get<Transform>(entity) == nullptr) {
    Transform placed;
    placed.position = {number_or(record, "x", 0.0f), number_or(record, "y", 0.0f)};
    VARKEL_TRY(insert_or(world, entity, placed, "Failed to insert transform: {}"));
  }
  // This is the note's box without the card around it; the bounds provider adds the margins and
  // the band, so widening it here would count them twice.
  VARKEL_TRY(insert_or(world, entity, BoundingBox{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}},
                       "Failed to insert bounds: {}"));
  VARKEL_TRY(insert_or(world, entity, NoRotation{}, "Failed to insert NoRotation: {}"));
  VARKEL_TRY(insert_or(world, entity, z, "Failed to insert z-index: {}"));
  VARKEL_TRY(insert_or(world, entity, StickerStackMarker{}, "Failed to insert sticker stack marker: {}"));
  VARKEL_TRY(insert_or(world, entity, std::move(note), "Failed to insert sticker stack: {}"));
  // The animation state is replaced on each call, while the link below is inserted only when
  // missing, because it may hold the ids of layers that still exist.
  insert_quietly(world, entity, StickerStackAnimation{});
  insert_when_missing(world, entity, StickerStackVisualLink{});
  insert_when_missing(world, entity, ElementMarker{});
  insert_quietly(world, entity, EntityType{std::string(kStickerStackType)});

  // An existing title entity is reused, so an update keeps its id and does not leave a second
  // title behind.
  const EntityId title = found ? *found : world.spawn_empty();
  Transform corner;
  // The layout gives a corner relative to the note's centre, which suits a child whose box starts
  // at (0, 0).
  corner.position = {layout.x, layout.y};
  VARKEL_TRY(insert_or(world, title, Parent{entity}, "Failed to insert title parent: {}"));
  VARKEL_TRY(insert_or(world, title, corner, "Failed to insert title transform: {}"));
  VARKEL_TRY(insert_or(world, title, BoundingBox{{0.0f, 0.0f}, {layout.width, layout.height}},
                       "Failed to insert title bounds: {}"));
  insert_quietly(world, title, LocalZ{kTitleLocalZ});
  insert_quietly(world, title, NonSelectable{});
  insert_quietly(world, title, StickerStackTitleLabel{});
  VARKEL_TRY(insert_or(world, title, std::move(title_text), "Failed to insert stack title text content: {}"));
  // Links already on a reused title are left as they are.
  if (world.get<TextBoxLinks>(title) == nullptr) {
    VARKEL_TRY(insert_or(world, title, TextBoxLinks{}, "Failed to insert stack title textbox links: {}"));
  }

  const auto* current = world.get<StickerStackVisualLink>(entity);
  // Works on a copy of the whole link and changes just the title slot, so the ids of the drawn
  // layers survive the write back.
  StickerStackVisualLink link = current != nullptr ? *current : StickerStackVisualLink{};
  link.slots[StickerStackVisualLink::kTitle] = title;
  insert_quietly(world, entity, link);
  return {};
}

// The record is applied as a whole, not as a patch: one without a width sets the width back to
// 176.
ComponentResult StickerStackFactory::set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  return add_to_entity(world, entity, record);
}

ComponentResult StickerStackFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  if (const auto* link = world.get<StickerStackVisualLink>(entity)) {
    // Copied because the loop despawns entities while it walks the slots, and the component itself
    // is removed further down.
    const StickerStackVisualLink made = *link;
    for (const auto& slot : made.slots) {
      if (!slot) continue;
      // Children go before their parent, while the slot's entity still exists to find them by.
      varkel_core::entity_utils::despawn_children(world, *slot);
      (void)world.despawn(*slot);
    }
  }
  remove_if_present<StickerStackMarker>(world, entity);
  remove_if_present<StickerStack>(world, entity);
  remove_if_present<StickerStackAnimation>(world, entity);
  remove_if_present<StickerStackVisualLink>(world, entity);
  remove_if_present<ElementMarker>(world, entity);
  remove_if_present<BoundingBox>(world, entity);
  remove_if_present<NoRotation>(world, entity);
  remove_if_present<ZIndex>(world, entity);
  remove_if_present<Transform>(world, entity);
  return {};
}

// Gives nothing unless the entity has the marker, a Transform and the StickerStack component; a
// missing title or z-index merely leaves its keys out.
std::optional<Json> StickerStackFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* transform = world.get<Transform>(entity);
  const auto* note = world.get<StickerStack>(entity);
  if (world.get<StickerStackMarker>(entity) == nullptr || transform == nullptr || note == nullptr) return std::nullopt;
  Json out{{"type", kStickerStackType},
           {"x", from_f32(transform->position.x)},
           {"y", from_f32(transform->position.y)},
           {"width", from_f32(note->width)},
           {"height", from_f32(note->height)},
           {"color", note->color}};
  if (const auto title = bounds::find_stack_title_child(world, entity)) {
    if (const auto* box = world.get<TextBoxContent>(*title)) {
      const Json blocks = varkel_plugin_text::blocks_json::serialize_blocks(box->content.blocks);
      // Just one of blocks and text is written. Plain text stands in when there are no blocks, so
      // that title_content finds a string to read.
      if (!blocks.empty()) {
        out["blocks"] = blocks;
      } else {
        out["text"] = box->content.to_plain_text();
      }
      out["fontSize"] = from_f32(box->fontSize);
    }
  }
  if (const auto* z = world.get<ZIndex>(entity)) out["zIndex"] = z->value;
  return out;
}

// Answers only for the one title that find_stack_title_child picks. A second labelled child of the
// same stack gets nothing, as does a labelled child whose parent is not a stack.
std::optional<EntityId> StickerStackFactory::linked_parent_for_child(VoskWorld& world, EntityId child) const {
  const auto* parent = world.get<Parent>(child);
  if (world.get<StickerStackTitleLabel>(child) == nullptr || parent == nullptr ||
      world.get<StickerStackMarker>(parent->entity) == nullptr ||
      find_stack_title_child(world, parent->entity) != child) {
    return std::nullopt;
  }
  return parent->entity;
}

}  // namespace varkel_plugin_sticker::factory
