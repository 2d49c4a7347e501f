/*
 * Carries editing events for an entity to its TextBoxContent component. Methods that change a box
 * fetch the component, check that the box can take the event, alter it directly or through
 * key_input or canonical, and then mark the component changed. Clicks and drags are only recorded
 * as points on the box, not turned into text positions here. The reach_ flags switch off the host
 * text, document text and drag selection calls separately.
 */
#include <varkel_plugin_text/inline_text.hpp>

#include <algorithm>

#include <varkel_plugin_text/canonical.hpp>
#include <varkel_plugin_text/children.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/key_input.hpp>

namespace varkel_plugin_text::inline_text {

namespace {

using components::TextBoxContent;

// Writing through the pointer from get_mut is followed by this call in every method that changes a
// box, so the change is recorded in world.dirty.
void mark_box(VoskWorld& world, EntityId entity) { world.dirty.mark_component_changed<TextBoxContent>(entity); }

std::pair<float, float> pair_of(Vec2 point) { return {point.x, point.y}; }

}  // namespace

// Entering a box that is already being edited only replaces the pending click and restarts the
// caret blink. editingJustEntered becomes true only on the change from closed to open, and
// handle_double_click refuses to act while it is set.
void TextBoxInlineText::enter_interactive(VoskWorld& world, EntityId entity, std::optional<Vec2> local) const {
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

void TextBoxInlineText::handle_double_click(VoskWorld& world, EntityId entity, std::optional<Vec2> local,
                                            std::optional<Vec2> /*world_point*/) const {
  auto* box = world.get_mut<TextBoxContent>(entity);
  if (box == nullptr || !local || !box->isEditing || box->jsEditing || box->editingJustEntered) return;
  box->pendingDoubleClick = pair_of(*local);
  // The double click takes the place of a single click still waiting, so both are not pending at
  // once.
  box->pendingClick.reset();
  box->needsLayout = true;
  box->caretBlinkStart = clock_.now_ms();
  mark_box(world, entity);
}

void TextBoxInlineText::exit_interactive(VoskWorld& world, EntityId entity) const {
  auto* box = world.get_mut<TextBoxContent>(entity);
  // A box in jsEditing is not closed here and keeps its editing state; the finishJsEditing and
  // setRichContent format commands end that state.
  if (box == nullptr || box->jsEditing) return;
  box->isEditing = false;
  box->jsEditing = false;
  box->selection = {};
  box->needsLayout = true;
  mark_box(world, entity);
  system::clear_editing_entities(world, entity);
}

bool TextBoxInlineText::handle_key_input(VoskWorld& world, EntityId entity, const KeyInput& key) const {
  auto* box = world.get_mut<TextBoxContent>(entity);
  if (box == nullptr || !box->isEditing || box->jsEditing) return false;
  const bool consumed = key_input::handle_key_input(*box, key, clock_.now_ms());
  // Only a consumed key marks the component; the return value tells the caller whether the box
  // used the key.
  if (consumed) mark_box(world, entity);
  return consumed;
}

bool TextBoxInlineText::caret_at_text_boundary(const VoskWorld& world, EntityId entity, std::string_view arrow) const {
  const auto* box = world.get<TextBoxContent>(entity);
  if (!reach_.host_text || box == nullptr || !box->isEditing ||
      box->selection.anchor.index != box->selection.focus.index)
    return false;
  const editing::Cursor& caret = box->selection.focus;
  if (arrow == "ArrowLeft") return caret.index == 0;
  if (arrow == "ArrowRight") return caret.index >= box->content.to_plain_text().size();
  if (!box->layoutCache || box->layoutCache->lines.empty()) return false;
  const auto& lines = box->layoutCache->lines;
  // At a wrap one byte index can belong to the end of one line or the start of the next;
  // prefer_next_line decides which line counts.
  const std::size_t line = editing::Cursor::find_line(caret.index, caret.prefer_next_line, lines).first;
  if (arrow == "ArrowUp") return line == 0;
  if (arrow == "ArrowDown") return line + 1 == lines.size();
  return false;
}

bool TextBoxInlineText::begin_edit_seeded(VoskWorld& world, EntityId entity, std::optional<std::string> seed) const {
  auto* box = world.get_mut<TextBoxContent>(entity);
  if (!reach_.host_text || box == nullptr) return false;
  // The view refers to the local seed string, which lives until the call returns.
  key_input::begin_edit_seeded(*box, seed ? std::optional<std::string_view>(*seed) : std::nullopt);
  mark_box(world, entity);
  return true;
}

std::optional<std::string> TextBoxInlineText::editing_selected_text(const VoskWorld& world, EntityId entity) const {
  const auto* box = world.get<TextBoxContent>(entity);
  if (!reach_.host_text || box == nullptr || !box->isEditing) return std::nullopt;
  const std::string text = box->content.to_plain_text();
  // Both ends are clamped because the indices may exceed the current text: 2 to 9 in a text of 5
  // bytes yields bytes 2 to 5. An empty result is reported as none, not as an empty string.
  const std::size_t lo = std::min({box->selection.anchor.index, box->selection.focus.index, text.size()});
  const std::size_t hi = std::min(std::max(box->selection.anchor.index, box->selection.focus.index), text.size());
  if (lo == hi) return std::nullopt;
  return text.substr(lo, hi - lo);
}

// Gated by document_text rather than host_text, and does not require the box to be in editing.
std::optional<varkel_core::text::CanonicalTextEditContext> TextBoxInlineText::canonical_text_edit_context(
    const VoskWorld& world, EntityId entity) const {
  const auto* box = world.get<TextBoxContent>(entity);
  if (!reach_.document_text || box == nullptr) return std::nullopt;
  return canonical::canonical_text_edit_context(*box);
}

bool TextBoxInlineText::set_canonical_text_selection(VoskWorld& world, EntityId entity,
                                                     varkel_core::text::TextPoint anchor,
                                                     varkel_core::text::TextPoint focus) const {
  auto* box = world.get_mut<TextBoxContent>(entity);
  // The order of the tests matters: the selection is attempted only once the flag and the pointer
  // have passed, and a refused selection leaves the component unmarked.
  if (!reach_.document_text || box == nullptr ||
      !canonical::set_canonical_text_selection(*box, anchor, focus, clock_.now_ms()))
    return false;
  mark_box(world, entity);
  return true;
}

bool TextBoxInlineText::insert_text(VoskWorld& world, EntityId entity, std::string_view text) const {
  auto* box = world.get_mut<TextBoxContent>(entity);
  // key_input::insert_text returns false when the box is not in plain editing or there is nothing
  // to insert or delete, and then nothing is marked.
  if (!reach_.host_text || box == nullptr || !key_input::insert_text(*box, text, clock_.now_ms())) return false;
  mark_box(world, entity);
  return true;
}

// The press is stored both as the drag's start and as a pending click. update_drag_selection
// ignores moves until dragStart is set.
void TextBoxInlineText::start_drag_selection(VoskWorld& world, EntityId entity, Vec2 point) const {
  auto* box = world.get_mut<TextBoxContent>(entity);
  if (!reach_.drag_selection || box == nullptr || !box->isEditing) return;
  box->dragStart = pair_of(point);
  box->pendingClick = pair_of(point);
  box->overlayDirty = true;
  mark_box(world, entity);
}

void TextBoxInlineText::update_drag_selection(VoskWorld& world, EntityId entity, Vec2 point) const {
  auto* box = world.get_mut<TextBoxContent>(entity);
  if (!reach_.drag_selection || box == nullptr || !box->isEditing || !box->dragStart) return;
  box->dragCurrent = pair_of(point);
  box->overlayDirty = true;
  mark_box(world, entity);
}

// Unlike start and update, this does not ask for isEditing, so a drag is cleared even if editing
// ended while it was under way.
void TextBoxInlineText::end_drag_selection(VoskWorld& world, EntityId entity) const {
  auto* box = world.get_mut<TextBoxContent>(entity);
  if (!reach_.drag_selection || box == nullptr) return;
  box->dragStart.reset();
  box->dragCurrent.reset();
  mark_box(world, entity);
}

}  // namespace varkel_plugin_text::inline_text
