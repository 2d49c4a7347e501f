/*
 * Keeps the board's text boxes laid out, frame by frame. An update first applies scroll requests,
 * a privacy change and late fonts or emoji names, which mark boxes for layout; the layout pass
 * then lays out boxes in view at once and defers the others or hands them to background jobs,
 * after which arrived layouts are applied and carets blink. Boxes that could not be done wait in
 * pending_ for the next update, and measured_with_fallback_ remembers those measured while a face
 * was missing. Preloading and the readiness calls report whether the fonts named up front have
 * settled.
 */
#include <varkel_plugin_text/render_plugin.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include <varkel_base/log.hpp>
#include <varkel_core/click_action.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_svg/resources.hpp>
#include <varkel_plugin_text/children.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/sync.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>

namespace varkel_plugin_text::plugin {

namespace {

namespace core_components = varkel_core::components;
using components::TextBoxContent;
using components::TextBoxLinks;
using varkel_plugin_text_element::font_loading::FontManagerResource;
using varkel_plugin_text_element::font_manager::FontManager;

// Null both when the world has no such resource and when the resource holds no manager; callers
// take either as fonts not being there yet.
FontManager* font_manager(const VoskWorld& world) {
  const auto* resource = world.resource<FontManagerResource>();
  return resource != nullptr ? resource->manager.get() : nullptr;
}

// Gathers the ids first, so that callers can add, remove or change components without doing so in
// the middle of a walk over the world.
std::vector<EntityId> text_boxes(const VoskWorld& world) {
  std::vector<EntityId> out;
  world.each<TextBoxContent>([&](EntityId entity, const TextBoxContent&) { out.push_back(entity); });
  return out;
}

// layout_pass finds its changed boxes through this mark, so setting needsLayout alone would not
// bring a box to it unless it is already pending.
void mark_box_changed(VoskWorld& world, EntityId entity) {
  world.dirty.mark_component_changed<TextBoxContent>(entity);
}

// Every font a box names: its own, then those of its spans.
std::vector<std::string> fonts_of(const TextBoxContent& box) {
  std::vector<std::string> out{box.fontId};
  const auto add = [&](const text_box::TextSpan& span) {
    if (span.style.fontId && std::ranges::find(out, *span.style.fontId) == out.end()) out.push_back(*span.style.fontId);
  };
  for (const auto& block : box.content.blocks) {
    for (const auto& span : block.spans) add(span);
    for (const auto& item : block.items) {
      for (const auto& span : item.spans) add(span);
    }
  }
  return out;
}

// Every face loaded or failed, or the font unknown to the catalogue: nothing left to wait for.
bool font_settled(const FontManager& fonts, const std::string& id) { return fonts.is_font_settled(id); }

// A cheap test for text that may hold emoji. Accented letters pass it too, which costs such a box
// one extra layout and nothing more.
bool has_non_ascii(const TextBoxContent& box) {
  return std::ranges::any_of(box.content.to_plain_text(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::optional<system::View> view_of(const VoskWorld& world) {
  const auto* viewport = world.resource<core_components::runtime_resources::CameraViewport>();
  if (viewport == nullptr) return std::nullopt;
  return system::View{viewport->center.x, viewport->center.y, viewport->half_width, viewport->half_height,
                      viewport->zoom};
}

// Serves only the per-kind counts in the performance log; a child without a type of its own is
// counted under its parent's.
std::string kind_of(const VoskWorld& world, EntityId entity) {
  if (const auto* type = world.get<core_components::EntityType>(entity)) return type->kind;
  if (const auto* parent = world.get<core_components::Parent>(entity)) {
    if (const auto* type = world.get<core_components::EntityType>(parent->entity)) return "child_of:" + type->kind;
  }
  return "unknown";
}

// The owner of a box: its own, else its parent's.
const varkel_core::ui_event::EntityOwner* owner_of(const VoskWorld& world, EntityId entity) {
  if (const auto* owner = world.get<varkel_core::ui_event::EntityOwner>(entity)) return owner;
  if (const auto* parent = world.get<core_components::Parent>(entity)) {
    return world.get<varkel_core::ui_event::EntityOwner>(parent->entity);
  }
  return nullptr;
}

// The links must not be the world's own record, because despawning changes the world while the
// lists are being walked.
void despawn_all_children(VoskWorld& world, const TextBoxLinks& links) {
  for (const auto* list : {&links.textRuns, &links.decorations, &links.emojis, &links.selectionRects,
                           &links.backgroundRects}) {
    for (const EntityId child : *list) (void)world.despawn(child);
  }
  if (links.caretLine) (void)world.despawn(*links.caretLine);
  if (links.fillRect) (void)world.despawn(*links.fillRect);
}

}  // namespace

void TextPlugin::preload(const VoskWorld& world, std::span<const EntityId> entities) {
  const double t0 = clock_.now_ms();
  FontManager* fonts = font_manager(world);
  if (fonts == nullptr) return;
  std::unordered_set<std::string> found;
  for (const EntityId entity : entities) {
    const auto* box = world.get<TextBoxContent>(entity);
    if (box == nullptr) continue;
    for (std::string& id : fonts_of(*box)) {
      fonts->request_font_loading_full(id);
      found.insert(std::move(id));
    }
  }
  // Counted now, because the set may be moved away before the log line needs its size.
  const std::size_t distinct = found.size();
  // The first call with entities fixes the fonts that readiness waits for. Later calls still
  // request theirs, but cannot make a ready board unready again.
  if (!entities.empty() && !preloaded_) {
    preloaded_fonts_ = std::move(found);
    preloaded_ = true;
  }
  varkel_base::log::perf("varkel_plugin_text::plugin", "text.preload", clock_.now_ms() - t0,
                         fmt::format("entities={} fonts={}", entities.size(), distinct));
}

void TextPlugin::request_emoji(VoskWorld& world) {
  varkel_plugin_svg::EmojiAtlasRequest request;
  // Taken before the request moves into the world; awaiting_emoji_names follows the atlas through
  // it, and a status that is set keeps update_world from asking twice.
  emoji_status_ = request.status;
  world.insert_resource(std::move(request));
}

// Published names still count as awaited until relayout_late_arrivals has seen them, since only
// then are the boxes measured without them marked for a new layout.
bool TextPlugin::awaiting_emoji_names() const {
  using varkel_plugin_svg::EmojiAtlasStatus;
  if (emoji_status_ == nullptr) return false;
  return *emoji_status_ == EmojiAtlasStatus::Loading ||
         (*emoji_status_ == EmojiAtlasStatus::NamesPublished && !glyph_names_seen_);
}

void TextPlugin::init_world(VoskWorld& world) {
  if (!text_boxes(world).empty()) request_emoji(world);
}

void TextPlugin::update_world(VoskWorld& world, std::span<const EntityId> /*entities*/, double /*now_ms*/) {
  if (const auto* resource = world.resource<FontManagerResource>()) fonts_ = resource->manager;
  apply_scroll_requests(world);
  apply_privacy(world);
  // The emoji atlas is asked for as soon as the board holds text, not only at set-up.
  if (emoji_status_ == nullptr && !text_boxes(world).empty()) request_emoji(world);
  // Nothing can be measured without a font manager, so the boxes are only queued, each once
  // however many frames this lasts. The steps after this one rely on the manager being there.
  if (font_manager(world) == nullptr) {
    for (const EntityId entity : text_boxes(world)) {
      if (std::ranges::find(pending_, entity) == pending_.end()) pending_.push_back(entity);
    }
    return;
  }
  relayout_late_arrivals(world);
  // Boxes changed since their layouts were handed out are handed out again first, so that no
  // layout of an earlier record is applied over a change.
  layout_pass(world);
  apply_arrived_layouts(world);
  blink_carets(world);
}

void TextPlugin::apply_scroll_requests(VoskWorld& world) {
  // Copied out first, since the loop below removes the very components this walk visits.
  std::vector<std::pair<EntityId, float>> requests;
  world.each<varkel_core::click_action::TextScrollRequest>(
      [&](EntityId entity, const varkel_core::click_action::TextScrollRequest& request) {
        requests.emplace_back(entity, request.delta);
      });
  for (const auto& [entity, delta] : requests) {
    if (auto* box = world.get_mut<TextBoxContent>(entity)) {
      // The offset cannot go below zero: 10 with a delta of -30 ends at 0, and a NaN sum becomes 0
      // as well.
      box->scrollOffset = std::fmax(box->scrollOffset + delta, 0.0f);
      box->needsLayout = true;
      // A layout still on its way was made for the old offset and must not land on top of the new
      // one.
      jobs_.cancel(entity);
      // Laid out right here where fonts exist. The result can be ignored, because the mark below
      // brings the box to the layout pass in any case.
      if (FontManager* fonts = font_manager(world)) (void)system::sync_textbox(entity, world, *fonts);
      mark_box_changed(world, entity);
    }
    (void)world.remove<varkel_core::click_action::TextScrollRequest>(entity);
    world.dirty.mark_component_changed<varkel_core::click_action::TextScrollRequest>(entity);
  }
}

void TextPlugin::apply_privacy(VoskWorld& world) {
  const auto* mode = world.resource<core_components::runtime_resources::PrivacyMode>();
  const bool on = mode != nullptr && mode->enabled;
  // The work is done only in the update where the switch flips; a missing resource counts as off.
  if (on == privacy_applied_) return;
  const std::string viewer = on ? mode->user_id : std::string{};
  for (const EntityId entity : text_boxes(world)) {
    if (on) {
      const auto* owner = owner_of(world, entity);
      // Drops what is drawn for boxes known to belong to someone other than the viewer. With no
      // viewer id, each box with an owner id is affected; a box without one keeps its children.
      if (owner != nullptr && !owner->user_id.empty() && (viewer.empty() || owner->user_id != viewer)) {
        if (const auto* links = world.get<TextBoxLinks>(entity)) {
          const TextBoxLinks copy = *links;
          despawn_all_children(world, copy);
        }
        // An empty record replaces the old links, so that nothing refers to children that are
        // gone.
        world.put(entity, TextBoxLinks{});
      }
    }
    // Past the signature: what the box shows changed, not what it holds.
    (void)world.remove<components::TextLayoutSignature>(entity);
    world.get_mut<TextBoxContent>(entity)->needsLayout = true;
    mark_box_changed(world, entity);
  }
  privacy_applied_ = on;
}

// Finds boxes whose measures went out of date though their content did not change, and marks them
// for the layout pass that follows in the same update. The caller must have checked that there is
// a font manager.
void TextPlugin::relayout_late_arrivals(VoskWorld& world) {
  const FontManager& fonts = *font_manager(world);
  std::vector<EntityId> again;
  // A face that arrived (late, or fetched again after it failed) changes the measures of the
  // boxes that used a stand-in for it, once their font has nothing more on its way.
  for (auto it = measured_with_fallback_.begin(); it != measured_with_fallback_.end();) {
    const auto& [waited, stored] = it->second;
    // Two conditions together: some atlas was stored since the box was measured, and one of the
    // fonts it waited for has settled. A font that merely failed, with nothing stored since,
    // changes no measure and causes no new layout.
    const bool arrived = stored != fonts.stored_atlases &&
                         std::ranges::any_of(waited, [&](const std::string& id) { return font_settled(fonts, id); });
    if (arrived) again.push_back(it->first);
    // The entry goes once its box is due again; lay_out enters it anew if a face is still missing.
    // Entries of boxes that have left the world go too.
    it = arrived || !world.contains(it->first) ? measured_with_fallback_.erase(it) : std::next(it);
  }
  seen_stored_atlases_ = fonts.stored_atlases;
  // Glyphs measured before the emoji atlas named its icons become icons now.
  const bool names = world.resource<varkel_plugin_svg::AtlasGlyphNames>() != nullptr;
  // True only in the update where the names first appear, so boxes are not laid out again each
  // frame. Only boxes that already have a layout matter here; the others will be measured with the
  // names anyway.
  if (names && !glyph_names_seen_) {
    world.each<TextBoxContent>([&](EntityId entity, const TextBoxContent& box) {
      if (box.layoutCache && has_non_ascii(box)) again.push_back(entity);
    });
  }
  glyph_names_seen_ = names;
  for (const EntityId entity : again) {
    // Past the signature: the inputs are the same, the measures are not.
    (void)world.remove<components::TextLayoutSignature>(entity);
    auto* box = world.get_mut<TextBoxContent>(entity);
    if (box == nullptr) continue;
    box->needsLayout = true;
    mark_box_changed(world, entity);
  }
}

// Collects changed and pending boxes, waits for the default font, then works through those near
// the view before the rest. Whatever is not finished must end up in pending_, which is emptied on
// the way; a box left out would stay without its layout until its next change.
void TextPlugin::layout_pass(VoskWorld& world) {
  FontManager& fonts = *font_manager(world);
  const double t0 = clock_.now_ms();
  // Reset so that the count logged at the end covers this pass alone.
  system::text_layout_skips() = 0;
  // How many frames at the usual pace have passed since the last pass.
  const double pace = last_pass_ms_ ? std::clamp((t0 - *last_pass_ms_) / kFramePaceMs, 1.0, kMaxPaceFactor) : 1.0;
  // The pace scales both the time budget and the share of later boxes, up to a cap: when frames
  // come three times slower, each pass may do three times as much and the backlog clears in about
  // the same time.
  last_pass_ms_ = t0;

  // Changed boxes in creation order, then those still pending.
  const auto box_key = varkel_core::component_type::key_of<TextBoxContent>();
  std::vector<EntityId> changed;
  if (world.dirty.all_changed) {
    changed = text_boxes(world);
  } else {
    for (const EntityId entity : world.dirty.entities_for_components({box_key})) {
      if (world.get<TextBoxContent>(entity) != nullptr) changed.push_back(entity);
    }
  }
  std::ranges::sort(changed);
  std::size_t parented = 0;
  std::map<std::string, std::size_t> kinds;
  for (const EntityId entity : changed) {
    if (world.get<core_components::Parent>(entity) != nullptr) ++parented;
    ++kinds[kind_of(world, entity)];
  }
  std::vector<EntityId> work = changed;
  // A box both changed and pending is taken once, at its place among the changed ones.
  for (const EntityId entity : pending_) {
    if (std::ranges::find(changed, entity) == changed.end()) work.push_back(entity);
  }
  pending_.clear();
  if (work.empty()) {
    awaiting_fonts_ = false;
    return;
  }

  // A failed face is settled: the boxes are drawn with the nearest face that loaded.
  const std::string& default_font = fonts.config.default_font;
  // Until the default font has settled no box is laid out, not even one that names another font.
  // The whole list goes back to pending_, so the next update tries again.
  if (!font_settled(fonts, default_font)) {
    fonts.request_font_loading_full(default_font);
    pending_ = std::move(work);
    return;
  }

  // Urgent near boxes first, other near ones after them; the rest later.
  const std::optional<system::View> view = view_of(world);
  std::vector<EntityId> now;
  std::vector<EntityId> later;
  std::size_t urgent_near = 0;
  for (const EntityId entity : work) {
    const auto* box = world.get<TextBoxContent>(entity);
    if (box == nullptr) continue;
    const bool urgent = box->isEditing || box->jsEditing || box->overlayDirty;
    if (!system::layout_immediate(world, entity, view)) {
      later.push_back(entity);
    } else if (urgent) {
      // Urgent boxes go in behind the earlier urgent ones, so both groups keep their order: A, B
      // urgent, C, D urgent becomes B, D, A, C.
      now.insert(now.begin() + static_cast<std::ptrdiff_t>(urgent_near++), entity);
    } else {
      now.push_back(entity);
    }
  }

  const bool off_thread = layout_jobs::LayoutJobs::available();
  std::vector<layout_jobs::Job> handed_out;
  // The content is taken by value, so a job owns what it lays out and does not depend on the box
  // staying as it is. Jobs gather here and are sent together after the loops.
  const system::LayoutElsewhere elsewhere = [&](EntityId entity, TextBoxContent content) {
    handed_out.push_back({entity, std::move(content)});
  };
  std::size_t laid_out = 0;
  // Boxes in view are laid out here, so that a board's first picture shows their text.
  const auto lay_out = [&](EntityId entity, bool in_view) {
    // Any job still out for this box is older than the layout about to be made, and its result
    // must not replace it.
    jobs_.cancel(entity);
    // Boxes in view get no hand-over function, which keeps their layout on this thread. A false
    // result puts the box back in the queue for the next update.
    if (!system::sync_textbox(entity, world, fonts, off_thread && !in_view ? &elsewhere : nullptr)) {
      pending_.push_back(entity);
    } else if (const auto* box = world.get<TextBoxContent>(entity)) {
      std::vector<std::string> waited;
      for (std::string& id : fonts_of(*box)) {
        // Fonts that are not complete yet may have been measured with another face or a rough
        // width.
        if (!fonts.is_font_fully_loaded_with_vector(id)) waited.push_back(std::move(id));
      }
      if (waited.empty()) {
        measured_with_fallback_.erase(entity);
      } else {
        // The atlas count is stored with the fonts, so relayout_late_arrivals can tell whether
        // anything came in since this measurement.
        measured_with_fallback_.insert_or_assign(entity, StandIn{std::move(waited), fonts.stored_atlases});
      }
    }
    ++laid_out;
  };
  // Near boxes are done whatever they cost; the time budget is checked only among the later ones.
  for (const EntityId entity : now) lay_out(entity, true);
  bool over_time = false;
  std::size_t next = 0;
  // Only boxes that hold text count against the frame's share: an empty one (every shape of a
  // board of plain shapes has one) costs next to nothing, and counted, a board of 50,000 shapes
  // would take dozens of its slow frames to settle. The time budget still bounds them all.
  std::size_t worded = 0;
  // Boxes with text handed out cost this thread only their copies and take no share; the time
  // budget still bounds what is laid out here, the empty boxes and the hand-overs.
  for (; next < later.size(); ++next) {
    if (!off_thread && static_cast<double>(worded) >= static_cast<double>(kLaterBoxesPerFrame) * pace) break;
    // The budget applies only after at least one box is done. Otherwise a pass that starts late
    // would do nothing, and the queue might never shrink.
    if (laid_out > 0 && clock_.now_ms() - t0 > kLayoutBudgetMs * pace) {
      over_time = true;
      break;
    }
    if (const auto* box = world.get<TextBoxContent>(later[next]); box != nullptr && !box->content.to_plain_text().empty()) {
      ++worded;
    }
    lay_out(later[next], false);
  }
  const std::size_t deferred = later.size() - next;
  // The rest joins boxes that failed above and is picked up by the next pass, whether it changed
  // again or not.
  pending_.insert(pending_.end(), later.begin() + static_cast<std::ptrdiff_t>(next), later.end());
  if (!handed_out.empty()) {
    // The jobs get their own copy of the fonts and the emoji map, so this thread can go on storing
    // faces meanwhile. The copy is made once per batch, and only if there is one.
    jobs_.send(std::move(handed_out), std::make_shared<const FontManager>(fonts),
               std::make_shared<const std::optional<emoji::EmojiGlyphMap>>(system::world_emoji_map(world)));
  }

  // Stays true while some box measured without all its faces has a font that may still come. A
  // failed font counts as settled, so it cannot keep this true for good.
  awaiting_fonts_ = std::ranges::any_of(measured_with_fallback_, [&](const auto& entry) {
    return std::ranges::any_of(entry.second.fonts, [&](const std::string& id) { return !font_settled(fonts, id); });
  });

  const double elapsed = clock_.now_ms() - t0;
  const auto logger = varkel_base::log::logger("varkel_plugin_text::system");
  // Counting and formatting happen only for a slow pass with debug logging on, so ordinary frames
  // do not pay for them.
  if (elapsed >= varkel_base::log::kPerfThresholdMs && logger->should_log(spdlog::level::debug)) {
    std::size_t dirty = 0;
    for (const EntityId entity : world.dirty.entities_for_components({box_key})) {
      if (world.get<TextBoxContent>(entity) != nullptr) ++dirty;
    }
    std::string types;
    for (const auto& [kind, count] : kinds) types += fmt::format("{}{}={}", types.empty() ? "" : ",", kind, count);
    logger->debug(
        "perf text.sync_all_textboxes took {:.2f}ms dirty={} parented={} deferred={} over_time={} pending_after={} "
        "skipped={} types=[{}]",
        elapsed, dirty, parented, deferred, over_time, pending_.size(), system::text_layout_skips(), types);
  }
}

// Applies a finished layout only if the box still needs one and its content still matches the
// signature the job was given; otherwise the result is dropped.
void TextPlugin::apply_arrived_layouts(VoskWorld& world) {
  for (layout_jobs::Done& done : jobs_.take_arrived()) {
    const auto* box = world.get<TextBoxContent>(done.entity);
    // Laid out meanwhile by someone else.
    if (box == nullptr || !box->needsLayout) continue;
    // A record changed without a word to this plugin is laid out again, not drawn stale.
    if (!done.layout || components::content_layout_signature(*box) != done.signature) {
      // This update's layout pass has already run, so the box waits in pending_ for the next one,
      // and is entered only once.
      if (std::ranges::find(pending_, done.entity) == pending_.end()) pending_.push_back(done.entity);
      continue;
    }
    system::apply_text_box_layout(done.entity, world, std::move(*done.layout));
  }
}

void TextPlugin::blink_carets(VoskWorld& world) const {
  const double now = clock_.now_ms();
  std::vector<std::pair<EntityId, float>> carets;
  world.each<TextBoxContent, TextBoxLinks>([&](EntityId, const TextBoxContent& box, const TextBoxLinks& links) {
    if (!box.isEditing || box.jsEditing || !links.caretLine) return;
    // Counts whole blink periods since the start; even ones show the caret and odd ones hide it.
    // After 2.4 periods the phase is 2, so it shows. A start time in the future is held at phase
    // 0, also visible.
    const double phase = std::floor(std::fmax(now - box.caretBlinkStart, 0.0) / kCaretBlinkMs);
    carets.emplace_back(*links.caretLine, std::fmod(phase, 2.0) == 0.0 ? 1.0f : 0.0f);
  });
  using varkel_plugin_line_element::components::LineGeometry;
  for (const auto& [caret, alpha] : carets) {
    auto* line = world.get_mut<LineGeometry>(caret);
    // Written and marked only when the alpha really flips, since marking it each frame would
    // report a change where there is none.
    if (line == nullptr || std::fabs(line->color[3] - alpha) <= std::numeric_limits<float>::epsilon()) continue;
    line->color[3] = alpha;
    world.dirty.mark_component_changed<LineGeometry>(caret);
  }
}

// Before any preload a board is ready only if it has no text. Afterwards it is ready once the
// preloaded fonts have settled, failed ones included, so a broken font does not hold it back;
// without a font manager it waits unless no font was named.
bool TextPlugin::is_ready(const VoskWorld& world) const {
  if (!preloaded_) return text_boxes(world).empty();
  if (preloaded_fonts_.empty()) return true;
  const FontManager* fonts = font_manager(world);
  if (fonts == nullptr) return false;
  return std::ranges::all_of(preloaded_fonts_, [&](const std::string& id) { return font_settled(*fonts, id); });
}

// Counts settled fonts rather than loaded ones, so failures also move the progress on and it can
// reach its total.
varkel_renderer::runtime::Progress TextPlugin::readiness_progress(const VoskWorld& world) const {
  const auto total = static_cast<std::uint32_t>(preloaded_fonts_.size());
  const FontManager* fonts = font_manager(world);
  if (fonts == nullptr) return {0, total};
  const auto loaded = static_cast<std::uint32_t>(std::ranges::count_if(
      preloaded_fonts_, [&](const std::string& id) { return font_settled(*fonts, id); }));
  return {loaded, total};
}

bool TextPlugin::owns_entity(const VoskWorld& world, EntityId entity) const {
  return world.get<TextBoxContent>(entity) != nullptr;
}

// Scroll requests are listed beside the box content because they arrive as a component of their
// own, which apply_scroll_requests uses up.
std::vector<varkel_core::component_type::Key> TextPlugin::deps() const {
  static const std::vector<varkel_core::component_type::Key> kDeps{
      varkel_core::component_type::key_of<TextBoxContent>(),
      varkel_core::component_type::key_of<varkel_core::click_action::TextScrollRequest>()};
  return kDeps;
}

}  // namespace varkel_plugin_text::plugin
