/*
 * Turns a laid-out text box into child entities for fill, backgrounds, text runs, emoji,
 * decoration lines, selection and caret, and records them in TextBoxLinks on the box.
 * update_children builds the children from fresh layout pieces and takes over entities from the
 * previous links where it can. refresh_caret works on the cached layout instead: it applies
 * waiting clicks, drags and vertical moves, then redraws caret and selection, or asks for a new
 * layout when the scroll has to change. Private text is replaced by bars.
 */
#include <varkel_plugin_text/children.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_svg/components.hpp>
#include <varkel_plugin_svg/resources.hpp>
#include <varkel_plugin_text/selection_style.hpp>
#include <varkel_plugin_text_element/components.hpp>

#include "numeric.hpp"

namespace varkel_plugin_text::system {

namespace {

namespace core_components = varkel_core::components;
namespace shape = varkel_plugin_shape_element::components;
namespace line = varkel_plugin_line_element::components;
namespace svg = varkel_plugin_svg::components;
using core_components::BoundingBox;
using core_components::Transform;
using core_components::ZIndex;
using layout::LayoutLine;
using layout::Point;
using varkel_core::Vec2;
using varkel_plugin_text_element::components::PreserveNonUniformTextScale;
using varkel_plugin_text_element::components::TextContent;

// Translucent because the selection is stacked above the text runs, which must stay readable
// through it.
constexpr shape::ShapeColor kSelectionColor{0.26f, 0.52f, 0.96f, 0.3f};
constexpr shape::ShapeColor kPrivacyBarColor{0.75f, 0.75f, 0.75f, 0.6f};
constexpr float kCaretWidth = 1.3f;

// Where a box's children stack: its z and layer, the local order they start from, and
// whether the box is a shape that paints its own fill.
struct Stacking {
  std::int32_t z = 0;
  std::uint8_t layer = core_components::z_index::kNormalLayer;
  std::uint32_t base = 1;
  bool shape_host = false;

  [[nodiscard]] ZIndex at(std::int32_t offset) const {
    // Summed in 64 bits and clamped, so a box at the largest z keeps its children there instead of
    // wrapping around to the bottom.
    const auto value = static_cast<std::int64_t>(z) + offset;
    return {static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                                std::numeric_limits<std::int32_t>::max())),
            layer};
  }
  [[nodiscard]] core_components::LocalZ local(std::uint32_t offset) const {
    const std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
    // Compares before adding, as an unsigned sum would wrap: with base at the maximum, any offset
    // stays at the maximum.
    return {base > max - offset ? max : base + offset};
  }
};

Stacking stacking_of(const VoskWorld& world, EntityId entity) {
  Stacking out;
  if (const auto* z = world.get<ZIndex>(entity)) {
    out.z = z->value;
    out.layer = z->layer;
  }
  if (const auto* local = world.get<core_components::LocalZ>(entity)) {
    // Children start one above the box's own local order. A box at 7 gives base 8, so its text
    // runs land at 9 and its caret at 12.
    out.base = local->value == std::numeric_limits<std::uint32_t>::max() ? local->value : local->value + 1;
  }
  // Both components are needed: a Geometry without a Fill paints nothing that children would have
  // to stay in front of.
  out.shape_host = world.get<shape::Geometry>(entity) != nullptr && world.get<shape::Fill>(entity) != nullptr;
  return out;
}

shape::ShapeColor shape_color(const text_box::Rgba& c) { return {c[0], c[1], c[2], c[3]}; }

Transform placed_at(Point p, float rotation = 0.0f) { return Transform{{p.x, p.y}, {1.0f, 1.0f}, rotation, 0.0f}; }

// Goes with a transform placed at the middle of a rectangle: 10 by 4 spans (-5, -2) to (5, 2).
BoundingBox centred_box(float w, float h) { return {{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}}; }

EntityId spawn_child(VoskWorld& world) {
  const EntityId id = world.spawn_empty();
  world.dirty.mark_created_unindexed(id);
  return id;
}

// The n-th entity of a kind reuses the n-th of the previous list that is still alive, so that
// every child handed out can take its components.
struct Reuse {
  // A reference, so the previous list must outlive this object and stay unchanged while it is in
  // use.
  const std::vector<EntityId>& previous;
  std::size_t next = 0;

  // Dead entries are skipped for good. From a, b, c with b gone, the calls give a, then c, then
  // newly spawned entities.
  EntityId take(VoskWorld& world) {
    while (next < previous.size()) {
      if (const EntityId child = previous[next++]; world.contains(child)) return child;
    }
    return spawn_child(world);
  }
  // Call it after the last take. If nothing was taken, next is still 0 and the whole previous list
  // goes, which is how a kind disappears when it is no longer drawn.
  void despawn_rest(VoskWorld& world) const {
    for (std::size_t i = next; i < previous.size(); ++i) (void)world.despawn(previous[i]);
  }
};

// Where a child hangs: its parent and its place in the stacking.
struct Hung {
  EntityId parent;
  core_components::LocalZ local;
  ZIndex z;
};

// A decorative child's components, written in one step: each separate insert would move the
// entity, with everything it holds, to another storage table.
template <class... Ts>
void put_decorative(VoskWorld& world, EntityId child, const Hung& hung, Ts&&... components) {
  // NonSelectable keeps these children out of selection. Text runs are written separately and go
  // without it.
  world.put_all(child, std::forward<Ts>(components)..., core_components::Parent{hung.parent},
                core_components::NonSelectable{}, hung.local, hung.z);
}

void put_rect(VoskWorld& world, EntityId child, const Hung& hung, shape::Geometry geometry, shape::ShapeColor color,
              Transform at, BoundingBox bounds) {
  put_decorative(world, child, hung, std::move(geometry), shape::Fill::solid(color), at, bounds);
}

EntityId spawn_line(VoskWorld& world, const Hung& hung, Vec2 start, Vec2 end, const text_box::Rgba& color,
                    float thickness, line::LineElementPattern pattern) {
  const EntityId child = spawn_child(world);
  line::LineGeometry geometry;
  geometry.start = start;
  geometry.end = end;
  geometry.color = color;
  geometry.thickness = thickness;
  geometry.pattern = pattern;
  // The transform stays at zero, so start and end are coordinates in the parent. The bounds sort
  // the ends because a line may run in either direction; they leave out the thickness, so an
  // upright caret has bounds of zero width.
  put_decorative(world, child, hung, std::move(geometry), placed_at({0.0f, 0.0f}),
                 BoundingBox{{std::min(start.x, end.x), std::min(start.y, end.y)},
                             {std::max(start.x, end.x), std::max(start.y, end.y)}});
  return child;
}

// Caret and selection over lines already shifted; rectangles outside the clip are left out.
void draw_editing(VoskWorld& world, EntityId entity, const Stacking& stack, const std::vector<LayoutLine>& lines,
                  const editing::Selection& selection, Point origin, std::optional<std::pair<float, float>> clip,
                  TextBoxLinks& links) {
  for (const editing::SelectionRect& r : editing::Selection::geometry(selection.anchor.index, selection.focus.index, lines)) {
    // A rectangle that merely touches the clip is dropped: with a clip from 0 to 100, one starting
    // at 100 or ending at 0 is not drawn. The test comes before origin is added, as the clip is
    // measured in line coordinates.
    if (clip && (clip->first >= r.y + r.height || r.y >= clip->second)) continue;
    const EntityId child = spawn_child(world);
    put_rect(world, child, {entity, stack.local(3), stack.at(1)},
             shape::Geometry::sized(shape::ShapeKind::Rect, r.width, r.height), kSelectionColor,
             placed_at({r.x + r.width / 2.0f + origin.x, r.y + r.height / 2.0f + origin.y}),
             centred_box(r.width, r.height));
    links.selectionRects.push_back(child);
  }
  const editing::CaretRect caret =
      editing::Cursor::geometry(selection.focus.index, selection.focus.prefer_next_line, lines, kCaretWidth);
  const float x = caret.x + origin.x;
  links.caretLine = spawn_line(world, {entity, stack.local(4), stack.at(2)}, {x, caret.y + origin.y},
                               {x, caret.y + caret.height + origin.y}, {0.0f, 0.0f, 0.0f, 1.0f}, kCaretWidth,
                               line::LineElementPattern::Solid);
}

}  // namespace

bool text_hidden(const VoskWorld& world, EntityId entity) { return varkel_core::ui_event::is_private(world, entity); }

// Works from back to front and stores the new links at the end. box, previous and pieces are read
// between many writes to the world, which can move component storage, so pass copies rather than
// references to components held there.
void update_children(VoskWorld& world, EntityId entity, const TextBoxContent& box, const TextBoxLinks& previous,
                     const LayoutPieces& pieces, const editing::Selection& selection) {
  // 1. Stacking and privacy.
  if (world.get<ZIndex>(entity) == nullptr) world.put(entity, kTextBoxZ);
  // Read after the default z is in place; otherwise a box without one would have its children
  // stacked around zero instead of kTextBoxZ.
  const Stacking stack = stacking_of(world, entity);
  const bool hidden = text_hidden(world, entity);
  // Backgrounds, runs, emoji and decorations depend on this. The fill does not, so a private box
  // or one open in the JS editor keeps its colour.
  const bool drawn = !hidden && !box.jsEditing;
  const layout::LayoutFrame& frame = pieces.frame;
  const float rotation = frame.rotated ? frame.angle : 0.0f;
  const auto place = [&](float x, float y) { return layout::place(frame, {x, y}); };
  TextBoxLinks links;

  // 2. The fill behind the whole box.
  if (box.fillColor) {
    const EntityId child = previous.fillRect ? *previous.fillRect : spawn_child(world);
    // On a plain box the fill lies at -2 and the span backgrounds at -1, both behind the text. A
    // shape paints its own fill at its z, which would cover anything lower, so there they move up
    // to 0.
    put_rect(world, child, {entity, stack.local(0), stack.shape_host ? stack.at(0) : stack.at(-2)},
             shape::Geometry::sized(shape::ShapeKind::Rect, box.width, frame.height), shape_color(*box.fillColor),
             placed_at({frame.origin.x + box.width / 2.0f, frame.origin.y + frame.height / 2.0f}),
             centred_box(box.width, frame.height));
    links.fillRect = child;
  } else if (previous.fillRect) {
    (void)world.despawn(*previous.fillRect);
  }

  // 3. Span backgrounds.
  Reuse backgrounds{previous.backgroundRects};
  if (drawn) {
    for (const BgRect& rect : pieces.backgrounds) {
      if (frame.clip && (frame.clip->first >= rect.cy + frame.dy + rect.height / 2.0f ||
                         rect.cy + frame.dy - rect.height / 2.0f >= frame.clip->second)) {
        continue;
      }
      const EntityId child = backgrounds.take(world);
      put_rect(world, child, {entity, stack.local(0), stack.shape_host ? stack.at(0) : stack.at(-1)},
               shape::Geometry::sized(shape::ShapeKind::Rect, rect.width, rect.height), shape_color(rect.color),
               placed_at(place(rect.cx, rect.cy), rotation), centred_box(rect.width, rect.height));
      links.backgroundRects.push_back(child);
    }
  }
  backgrounds.despawn_rest(world);

  // 4. Privacy bars in place of the text.
  if (hidden) {
    const float p = box.padding;
    const float right = p + numeric::max_of(box.width - 2.0f * p, 1.0f);
    // Without a fixed height the room is practically endless, so no bar is dropped for lying too
    // low.
    const float room = box.height.value_or(std::numeric_limits<float>::max()) - 2.0f * p - box.reservedBottom;
    for (const LayoutLine& l : pieces.lines) {
      // Written as a negation so that a NaN width is skipped as well as one below 1.
      if (!(l.trimmed_width >= 1.0f)) continue;
      const float h = 0.6f * (l.ascent + l.descent);
      // Centres a bar of 60% of the line height within the line. With ascent 16, descent 4 and
      // baseline 20, the line spans 4 to 24, h is 12 and t is 8, so the bar spans 8 to 20 before
      // frame.dy is added.
      const float t = l.baseline - l.ascent + ((l.ascent + l.descent) - h) / 2.0f + frame.dy;
      // A bar is drawn whole or not at all; one that crosses the top or bottom padding is left
      // out.
      if (p > t || t + h > p + room) continue;
      // Ends the bar at the right padding when the line runs past it, but leaves at least 1 of
      // width.
      const float w = std::min(l.trimmed_width, numeric::max_of(right - l.x, 1.0f));
      // Spawned fresh rather than taken from the previous runs, because a reused text child would
      // still hold its TextContent and show the text the bar replaces. The old runs are despawned
      // in step 5.
      const EntityId child = spawn_child(world);
      put_rect(world, child, {entity, stack.local(1), stack.at(1)},
               shape::Geometry::sized(shape::ShapeKind::RoundedRect, w, h, 0.45f * h), kPrivacyBarColor,
               placed_at({l.x + w / 2.0f + frame.origin.x, t + h / 2.0f + frame.origin.y}), centred_box(w, h));
      links.textRuns.push_back(child);
    }
  }

  // 5. Text runs; one that did not change is not written at all.
  Reuse runs{previous.textRuns};
  if (drawn) {
    const bool fixed_size = world.get<core_components::FixedScreenSize>(entity) != nullptr;
    const bool keep_scale = world.get<PreserveNonUniformTextScale>(entity) != nullptr;
    for (const TextSegment& run : pieces.runs) {
      if (run.text.empty()) continue;
      // A run is kept or dropped whole by its baseline: above or on the clip's top it goes, on the
      // bottom edge it stays.
      if (frame.clip && (frame.clip->first >= run.baseline + frame.dy || run.baseline + frame.dy > frame.clip->second)) {
        continue;
      }
      // On a clipped single line, a run starting at or beyond the right edge is dropped; one that
      // starts inside is kept in full.
      if (box.overflowClip && box.singleLine && run.x >= box.width) continue;
      const EntityId child = runs.take(world);
      // Privacy bars are listed among the text runs, so a child taken here may have been one. Its
      // rectangle, fill and NonSelectable must go before it carries text.
      if (world.get<shape::Geometry>(child) != nullptr) {
        (void)world.remove<shape::Geometry>(child);
        (void)world.remove<shape::Fill>(child);
        (void)world.remove<core_components::NonSelectable>(child);
      }
      TextContent content = TextContent::make(run.text, run.font_size);
      content.font_id = run.font_id;
      content.color = run.style.color.value_or(run.base_color);
      content.bold = run.style.bold;
      content.italic = run.style.italic;
      // The spacing holds just what exceeds the font size: a line height of 1.5 at size 20 gives
      // 10, and 1.0 gives 0.
      content.line_spacing = (box.lineHeight - 1.0f) * run.font_size;
      const Transform at = placed_at(place(run.x, run.baseline), rotation);
      const BoundingBox bounds{{0.0f, 0.0f}, {run.width, run.font_size}};
      const auto* current = world.get<TextContent>(child);
      const auto* current_at = world.get<Transform>(child);
      const auto* current_bounds = world.get<BoundingBox>(child);
      // The pointers lead into the world's storage and are used before the write below, which may
      // move the child. The comparison includes the scale marker, so switching it on or off
      // rewrites a run whose text stayed the same.
      const bool unchanged = current != nullptr && *current == content && current_at != nullptr && *current_at == at &&
                             current_bounds != nullptr && *current_bounds == bounds &&
                             (world.get<PreserveNonUniformTextScale>(child) != nullptr) == keep_scale;
      if (!unchanged) {
        world.put_all(child, std::move(content), at, bounds, core_components::Parent{entity}, stack.local(1),
                      stack.at(1));
        if (fixed_size) world.put(child, core_components::FixedScreenSize{});
        if (keep_scale) {
          world.put(child, PreserveNonUniformTextScale{});
        } else if (world.get<PreserveNonUniformTextScale>(child) != nullptr) {
          (void)world.remove<PreserveNonUniformTextScale>(child);
        }
      }
      links.textRuns.push_back(child);
    }
  }
  runs.despawn_rest(world);

  // 6. Emoji, drawn by the icon kind from the system emoji atlas.
  Reuse emojis{previous.emojis};
  if (drawn) {
    for (const EmojiSegment& glyph : pieces.emojis) {
      const float cy = glyph.cy + frame.dy;
      if (frame.clip && !(cy > frame.clip->first && cy - glyph.size < frame.clip->second)) continue;
      const EntityId child = emojis.take(world);
      svg::SvgIconSource icon;
      icon.icon_name = glyph.icon;
      icon.atlas_url = std::string(varkel_plugin_svg::kSystemEmojiAtlasUrl);
      icon.width = glyph.size;
      icon.height = glyph.size;
      // Emoji share the stacking level of the text runs, but are decorative and so cannot be
      // selected.
      put_decorative(world, child, {entity, stack.local(1), stack.at(1)}, std::move(icon),
                     placed_at(place(glyph.cx, glyph.cy), rotation), centred_box(glyph.size, glyph.size));
      links.emojis.push_back(child);
    }
  }
  emojis.despawn_rest(world);

  // 7. Underlines, strike-throughs and error marks.
  if (drawn) {
    for (const DecorationLine& mark : pieces.decorations) {
      const float y0 = mark.start_y + frame.dy;
      if (frame.clip && (frame.clip->first >= y0 || y0 >= frame.clip->second)) continue;
      // Both ends go through the frame, so a rotated box tilts the line by its end points; the
      // child's own transform has no rotation.
      const Point a = place(mark.start_x, mark.start_y);
      const Point b = place(mark.end_x, mark.end_y);
      links.decorations.push_back(spawn_line(world, {entity, stack.local(2), stack.at(0)}, {a.x, a.y}, {b.x, b.y},
                                             mark.color, mark.thickness,
                                             mark.pattern == kPatternWavy ? line::LineElementPattern::Wavy
                                                                          : line::LineElementPattern::Solid));
    }
  }

  // 8. Caret and selection while edited in place.
  if (box.isEditing && !box.jsEditing) {
    // The geometry helpers expect lines where they are seen, so the layout's lines are shifted by
    // frame.dy first.
    draw_editing(world, entity, stack, layout::shifted_lines(pieces.lines, frame.dy), selection, frame.origin, frame.clip,
                 links);
  }

  // 9.
  world.put(entity, std::move(links));
}

// Needs a box with layoutCache set, as it is read without a test. The box comes by value: the
// function edits its copy and writes it back whole, replacing whatever the entity holds by then.
void refresh_caret(VoskWorld& world, EntityId entity, TextBoxContent box) {
  const layout::LayoutResult& cache = *box.layoutCache;
  // 1-2. Where the cached layout lies and how it is aligned.
  const float h = box.height.value_or(cache.content_height);
  Point origin{box.contentOffset.first, box.contentOffset.second};
  if (box.centered) {
    // contentOffset marks the middle of a centred box, so half the size is taken off. With width
    // 200, height 60 and no offset, origin is (-100, -30).
    origin.x -= box.width / 2.0f;
    origin.y -= h / 2.0f;
  }
  Point offset{-origin.x, -origin.y};
  // Turns pointer positions, counted from the corner of the bounds, into line coordinates. With
  // contentOffset (5, 8), no centring and bounds starting at zero, offset is (-5, -8), and a click
  // at (25, 18) becomes (20, 10).
  if (const auto* bounds = world.get<BoundingBox>(entity)) offset = {bounds->min.x - origin.x, bounds->min.y - origin.y};
  const float text_height = cache.content_height - 2.0f * box.padding;
  const float available = h - 2.0f * box.padding - box.reservedBottom;
  const float v = layout::vertical_alignment_offset(box.verticalAlign, available, text_height);

  // 3-4. A caret out of view needs the layout to scroll first.
  float scroll = 0.0f;
  if (box.overflowClip && box.isEditing && box.height) {
    const editing::CaretRect caret =
        editing::Cursor::geometry(box.selection.focus.index, box.selection.focus.prefer_next_line, cache.lines, 2.0f);
    // Padding and reservedBottom can exceed a small box, so the visible height is held at zero or
    // more.
    scroll = layout::caret_following_scroll(numeric::max_of(available, 0.0f), text_height, box.scrollOffset, caret.y,
                                            caret.height);
  }
  const float previous_scroll = box.scrollOffset;
  if (box.overflowClip) box.scrollOffset = scroll;
  // Leaves with the new scroll stored and the pending clicks, drags and moves still in the box,
  // because they have to be matched against lines at the new scroll position. Only overlayDirty is
  // cleared, since needsLayout now asks for the larger job.
  if (std::fabs(scroll - previous_scroll) > 0.01f) {
    box.needsLayout = true;
    box.overlayDirty = false;
    world.put(entity, std::move(box));
    return;
  }

  // 5. Pending inputs against the shifted cached lines.
  const std::vector<LayoutLine> lines = layout::shifted_lines(cache.lines, v - scroll);
  const auto at = [&](const std::pair<float, float>& p) { return Point{p.first + offset.x, p.second + offset.y}; };
  // A double click wins over a waiting single click and discards it; handled afterwards, the
  // single click would collapse the selected word to a caret.
  if (box.pendingDoubleClick) {
    box.selection = editing::Selection::word_at_point(lines, box.content.to_plain_text(), at(*box.pendingDoubleClick));
    box.pendingDoubleClick.reset();
    box.pendingClick.reset();
  } else if (box.pendingClick) {
    const editing::Cursor cursor = editing::Cursor::from_point(lines, at(*box.pendingClick));
    box.selection = {cursor, cursor};
    box.pendingClick.reset();
  }
  if (box.dragCurrent) {
    // dragStart is kept while dragCurrent is used up, so the next movement extends from the same
    // anchor. A dragCurrent without a start is discarded.
    if (box.dragStart) {
      box.selection.anchor = editing::Cursor::from_point(lines, at(*box.dragStart));
      box.selection.focus = editing::Cursor::from_point(lines, at(*box.dragCurrent));
    }
    box.dragCurrent.reset();
  }
  // Runs after clicks and drags so that it moves from the selection they have just set. The extend
  // flag is read once and reset, or the next move would extend as well.
  if (box.pendingVerticalMove) {
    const bool extend = box.extendSelection;
    const std::int32_t count = *box.pendingVerticalMove;
    box.pendingVerticalMove.reset();
    box.extendSelection = false;
    box.selection = count >= 0 ? editing::Selection::move_down(box.selection, lines,
                                                               box.content.to_plain_text().size(), extend)
                               : editing::Selection::move_up(box.selection, lines, extend);
  }

  // 6. Caret and selection drawn anew, everything else kept.
  TextBoxLinks links;
  // A copy, because the despawns and spawns that follow may move the stored component. Its other
  // lists pass through unchanged, which keeps the text children linked to the box.
  if (const auto* current = world.get<TextBoxLinks>(entity)) links = *current;
  for (const EntityId child : links.selectionRects) (void)world.despawn(child);
  if (links.caretLine) (void)world.despawn(*links.caretLine);
  // Emptied before drawing, as draw_editing appends to the list; the removed ids would otherwise
  // stay in the links.
  links.selectionRects.clear();
  links.caretLine.reset();
  if (box.isEditing && !box.jsEditing) {
    const Stacking stack = stacking_of(world, entity);
    // No clip is passed, so selection rectangles are not filtered by height here.
    draw_editing(world, entity, stack, lines, box.selection, origin, std::nullopt, links);
  }
  world.put(entity, std::move(links));

  // 7-8.
  if (update_selection_style_state(box)) world.put(entity, core_components::InteractiveChanged{true});
  box.overlayDirty = false;
  world.put(entity, std::move(box));
}

void clear_editing_entities(VoskWorld& world, EntityId entity) {
  const auto* links = world.get<TextBoxLinks>(entity);
  if (links == nullptr) return;
  // Copied first, since despawning children may move the links component while the list is being
  // walked.
  const std::vector<EntityId> rects = links->selectionRects;
  const std::optional<EntityId> caret = links->caretLine;
  for (const EntityId child : rects) (void)world.despawn(child);
  if (caret) (void)world.despawn(*caret);
  // Fetched again because the earlier pointer may no longer be valid. Clearing the ids makes a
  // second call harmless: it finds nothing left to despawn.
  if (auto* current = world.get_mut<TextBoxLinks>(entity)) {
    current->selectionRects.clear();
    current->caretLine.reset();
  }
}

}  // namespace varkel_plugin_text::system
