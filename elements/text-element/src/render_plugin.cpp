/*
 * Turns text entities into glyph draws, using a signed-distance or a vector renderer for each run.
 * init creates the renderers and starts font loading, and update_world refreshes measured layouts
 * and font status. prepare installs arrived faces, examines the runs that may have changed,
 * updates their records and transforms, and emits render items. render then draws those items from
 * the modes and clip values that prepare stored. The maps of signatures, states and modes and the
 * set of laid-out runs describe the same runs, so they have to be cleared and erased together.
 */
#include <varkel_plugin_text_element/render_plugin.hpp>

#include <algorithm>
#include <cmath>
#include <map>

#include <boost/unordered/unordered_flat_set.hpp>

#include <varkel_base/log.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_renderer/gpu_objects.hpp>

namespace varkel_plugin_text_element::text_plugin {

using components::TextContent;
using font_config::FontKey;
using font_loading::FontRequest;
using varkel_core::components::BoundingBox;
using varkel_core::components::ClipChildren;
using varkel_core::components::LocalZ;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_renderer::gpu::GpuContext;
namespace gpu_objects = varkel_renderer::gpu_objects;

namespace {

constexpr const char* kLogTarget = "varkel_plugin_text_element::text_plugin";

text_tables::TextElement element_of(EntityId entity, const TextContent& run) {
  text_tables::TextElement element;
  // The same bits key the record, the transform slot and the run lists built in render, so all of
  // them must be derived from the entity in this way.
  element.key = entity.to_bits();
  element.text = text_layout::code_points(run.text);
  element.font_id = run.font_id;
  element.color = run.color;
  element.font_size = run.font_size;
  element.line_spacing = run.line_spacing;
  element.bold = run.bold;
  element.italic = run.italic;
  return element;
}

// The run's placement this frame: a drag's preview first, then the Parent chain.
std::optional<Transform> frame_transform(const VoskWorld& world, EntityId entity,
                                         const varkel_core::preview::PreviewState* preview) {
  if (preview != nullptr) {
    if (auto placed = preview->resolve_world_transform(world, entity)) return placed;
  }
  // When the chain gives no placement, the run's own Transform is used as it stands. The result is
  // empty only if that is missing too.
  if (auto placed = text_frame::resolve_world_transform(world, entity)) return placed;
  const Transform* own = world.get<Transform>(entity);
  return own != nullptr ? std::optional(*own) : std::nullopt;
}

// The slot of the run's key in one renderer's table, written in place.
template <class Tables>
bool write_entry(Tables& tables, EntityId entity, const TextTransformState& state) {
  const std::uint64_t key = entity.to_bits();
  const std::uint32_t slot = tables.slots().slot_of(key);
  const auto table = tables.slots().table();
  // Slot 0 is treated as no slot. A run whose record has not been synced yet can end up here, and
  // its entry is written after the sync instead.
  if (slot == 0 || slot >= table.size()) return false;
  // Edits a copy of the current entry, so whatever write_into leaves alone keeps its value.
  text_tables::ElementTransform entry = table[slot];
  state.write_into(entry);
  if (!tables.slots().set(key, entry)) return false;
  tables.transforms_changed = true;
  return true;
}

// A face with only one of its atlases is drawn by the renderer of that atlas, whatever the
// size, so that its text keeps its own face rather than a stand-in.
TextRenderMode drawn_mode(const font_manager::FontManager& fonts, const FontRequest& request, TextRenderMode wanted) {
  FontRequest face{request.font_id, font_loading::drawn_face(fonts, request)};
  // Tests for neither atlas, so a face with just one of them is kept and does not give way to the
  // default font.
  if (!fonts.is_sdf_loaded(face.font_id, face.variant) && !fonts.is_vector_loaded(face.font_id, face.variant)) {
    // A font that gives no face is drawn with the default font's.
    const FontRequest stand_in{fonts.config.default_font, request.variant};
    face = {stand_in.font_id, font_loading::drawn_face(fonts, stand_in)};
  }
  const bool sdf = fonts.is_sdf_loaded(face.font_id, face.variant);
  const bool vector = fonts.is_vector_loaded(face.font_id, face.variant);
  // A missing atlas changes the mode only once it has failed. While it is still loading the wanted
  // mode stands, so the run does not switch renderer and then back again.
  if (sdf && !vector && fonts.is_vector_failed(face.font_id, face.variant)) return TextRenderMode::SignedDistance;
  if (vector && !sdf && fonts.is_sdf_failed(face.font_id, face.variant)) return TextRenderMode::Vector;
  return wanted;
}

}  // namespace

void TextElementPlugin::init(const GpuContext& context) {
  const auto log = varkel_base::log::logger(kLogTarget);
  const auto camera = varkel_renderer::camera::CameraUniform::from_camera({});
  camera_buffer_ = gpu_objects::create_buffer_init(context.device, context.queue, "text_camera_buffer",
                                                   WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
                                                   std::as_bytes(std::span(&camera, 1)));
  const WGPUBindGroupLayoutEntry camera_entry =
      gpu_objects::uniform_entry(0, WGPUShaderStage_Vertex | WGPUShaderStage_Fragment);
  camera_layout_ =
      gpu_objects::create_bind_group_layout(context.device, "text_camera_bind_group_layout", {&camera_entry, 1});
  const WGPUBindGroupEntry binding{nullptr, 0, camera_buffer_.get(), 0, sizeof camera, nullptr, nullptr};
  camera_bind_group_ =
      gpu_objects::create_bind_group(context.device, "text_camera_bind_group", camera_layout_, {&binding, 1});

  // Needs the camera layout made above. A renderer that cannot be created leaves its optional
  // empty and the plugin goes on with the other one, which is why later uses test the optional
  // first.
  auto sdf = sdf_renderer::SdfTextRenderer::create(context, camera_layout_);
  if (sdf) {
    sdf_.emplace(std::move(*sdf));
  } else {
    log->error("signed-distance text renderer: {}", varkel_gpu::to_string(sdf.error()));
  }
  auto vector = vector_renderer::VectorTextRenderer::create(context, camera_layout_);
  if (vector) {
    vector_.emplace(std::move(*vector));
  } else {
    log->error("vector text renderer: {}", varkel_gpu::to_string(vector.error()));
  }
  loading_.spawn_default_font_loading();
}

void TextElementPlugin::init_world(VoskWorld& world) { font_loading::share_with_world(world, loading_.font_manager); }

void TextElementPlugin::update_world(VoskWorld& world, std::span<const EntityId> entities, double now_ms) {
  loading_.retry_failed_fetches(now_ms);
  // Only runs reported as changed reach the layout cache, so an idle frame does no measuring.
  const std::vector<EntityId> changed = text_layout::changed_runs(world, entities);
  layout_cache_.update(world, changed, *loading_.font_manager);
  loading_.emit_font_status(world);
}

bool TextElementPlugin::is_ready(const VoskWorld& world) const { return loading_.is_ready(world); }

runtime::Progress TextElementPlugin::readiness_progress(const VoskWorld& world) const {
  const auto readiness = loading_.readiness(world);
  return {readiness.settled, readiness.total};
}

bool TextElementPlugin::requires_continuous_update() const {
  return loading_.requires_continuous_update(clock_.now_ms());
}

// Lists the laid-out runs whose mode would differ at the new zoom, so the host can hand them in
// for preparation. Runs without a mode are not laid out and need no switch.
std::vector<EntityId> TextElementPlugin::entities_for_camera_change(const VoskWorld& world,
                                                                    const runtime::EntitySet& /*visible*/,
                                                                    const varkel_renderer::camera::Camera& camera) const {
  std::vector<EntityId> out;
  for (const auto& [entity, mode] : modes_) {
    const TextContent* run = world.get<TextContent>(entity);
    if (run == nullptr) continue;
    float scale_y = 1.0f;
    // Reads the Parent chain without a drag's preview; a run with no resolved placement is judged
    // at scale 1.
    if (const auto placed = text_frame::resolve_world_transform(world, entity)) scale_y = placed->scale.y;
    if (text_frame::switches_on_zoom(*run, scale_y, camera.zoom, mode)) out.push_back(entity);
  }
  // Makes the result independent of the iteration order of modes_.
  std::ranges::sort(out);
  return out;
}

bool TextElementPlugin::owns_entity(const VoskWorld& world, EntityId entity) const {
  return world.get<TextContent>(entity) != nullptr;
}

std::vector<varkel_core::component_type::Key> TextElementPlugin::deps() const {
  using varkel_core::component_type::key_of;
  static const std::vector<varkel_core::component_type::Key> keys{
      key_of<Transform>(), key_of<TextContent>(), key_of<BoundingBox>(), key_of<varkel_core::components::ZIndex>(),
      key_of<varkel_core::components::ZOrder>()};
  return keys;
}

// Empty for a run that is not laid out, for example one still waiting for its face.
std::optional<TextRenderMode> TextElementPlugin::mode_of(EntityId entity) const {
  const auto found = modes_.find(entity);
  return found == modes_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<TextTransformState> TextElementPlugin::transform_state_of(EntityId entity) const {
  const auto found = states_.find(entity);
  return found == states_.end() ? std::nullopt : std::optional(found->second);
}

// Uploads faces that have loaded but are not yet in the renderers' tables. True means a face was
// added or a size correction changed, and prepare then lays every run out again.
bool TextElementPlugin::install_faces(const GpuContext& context) {
  font_manager::FontManager& fonts = *loading_.font_manager;
  bool installed = false;
  if (sdf_) {
    for (auto& [font_id, variant] : fonts.loaded_sdf_fonts()) {
      const FontKey key{font_id, variant};
      if (sdf_->tables().is_installed(key)) continue;
      sdf_->install_face(context, key, *fonts.get_sdf(font_id, variant));
      installed = true;
    }
  }
  if (vector_) {
    for (auto& [font_id, variant] : fonts.loaded_vector_fonts()) {
      FontKey key{font_id, variant};
      if (vector_->tables().is_installed(key) || refused_vector_faces_.contains(key)) continue;
      if (auto done = vector_->install_face(context, key, *fonts.get_vector(font_id, variant)); !done) {
        varkel_base::log::logger(kLogTarget)
            ->warn("vector face {} left out: {}", font_id, varkel_gpu::to_string(done.error()));
        // Remembered so that a refused face is not tried and logged again each frame.
        // clear_laid_out leaves this set alone, so the refusal also outlasts a full new layout.
        refused_vector_faces_.insert(std::move(key));
        continue;
      }
      installed = true;
    }
  }
  // A face's correction is known once its outlines arrived, or, when they failed, once a
  // sibling's did: a changed correction redraws the runs as a new face does.
  if (sdf_) {
    for (const auto& [font_id, variant] : fonts.loaded_sdf_fonts()) {
      // The call stands left of the ||, so it runs for every face. The other way round, the first
      // true would skip the corrections of the remaining faces.
      installed = font_loading::update_sdf_corrections(sdf_->tables(), fonts, {font_id, variant}) || installed;
    }
  }
  return installed;
}

void TextElementPlugin::clear_laid_out() {
  // Slot maps and transform tables stay: the next sync gives known keys their old slots.
  if (sdf_) {
    sdf_->tables().clear_elements();
    // Lowered after the clear, so that a sync this frame is asked for only by changes made from
    // here on.
    sdf_->tables().items_changed = false;
  }
  if (vector_) {
    vector_->tables().clear_elements();
    vector_->tables().items_changed = false;
  }
  signatures_.clear();
  states_.clear();
  laid_out_.clear();
  modes_.clear();
  clipped_.clear();
}

// Removes the run from both renderers, as the caller need not know which one holds it. The clip
// entry is left to the caller: a run waiting for its face keeps the one it was just given.
void TextElementPlugin::forget(EntityId entity) {
  if (sdf_) sdf_->tables().remove(entity.to_bits());
  if (vector_) vector_->tables().remove(entity.to_bits());
  signatures_.erase(entity);
  states_.erase(entity);
  laid_out_.erase(entity);
  modes_.erase(entity);
}

// Collects the runs prepare has to look at. A full pass takes everything in view or handed in;
// otherwise the list is what was handed in plus the runs affected by a parent, a move, a drag or a
// zoom.
std::vector<EntityId> TextElementPlugin::runs_to_examine(const VoskWorld& world, std::span<const EntityId> entities,
                                                         const runtime::PrepareContext& context, bool full) const {
  std::vector<EntityId> list;
  const auto has_run = [&](EntityId e) { return world.get<TextContent>(e) != nullptr; };
  if (full) {
    // The host's candidates: what is in view, and what it handed in besides.
    text_frame::EntitySet seen;
    const auto add = [&](EntityId e) {
      if (has_run(e) && seen.insert(e).second) list.push_back(e);
    };
    if (context.visible != nullptr) {
      for (const EntityId e : *context.visible) add(e);
    }
    for (const EntityId e : entities) add(e);
    return list;
  }
  list.assign(entities.begin(), entities.end());
  // Direct children are examined along with a handed-in parent, because their clip value is
  // derived from it. The walk over all parented runs is skipped when nothing was handed in.
  if (!entities.empty()) {
    const text_frame::EntitySet handed(entities.begin(), entities.end());
    world.each<TextContent, Parent>([&](EntityId e, const TextContent&, const Parent& parent) {
      if (handed.contains(parent.entity)) list.push_back(e);
    });
  }
  text_frame::EntitySet previewed;
  // A preview moves entities without marking their Transform dirty in the world, so the selection
  // and the previewed entries are gathered separately.
  if (const auto* preview = context.preview; preview != nullptr && (preview->dirty || preview->dragging)) {
    previewed.insert(preview->selection.begin(), preview->selection.end());
    for (const auto& entry : preview->transforms) previewed.insert(entry.first);
  }
  const text_frame::EntitySet moved =
      world.dirty.entities_for_components({varkel_core::component_type::key_of<Transform>()});
  // With everything changed there is no point in testing chains, so all laid-out runs are taken.
  // Otherwise only those are added for which they or something they hang from moved or is
  // previewed.
  if (world.dirty.all_changed) {
    list.insert(list.end(), laid_out_.begin(), laid_out_.end());
  } else if (!moved.empty() || !previewed.empty()) {
    for (const EntityId run : laid_out_) {
      if (text_frame::moved_with_chain(world, run, moved, previewed)) list.push_back(run);
    }
  }
  // A zoom-compensated run depends on the zoom itself, so a camera change affects it even when
  // nothing in the world moved.
  if (context.camera_changed && context.visible != nullptr) {
    for (const EntityId e : *context.visible) {
      const TextContent* run = world.get<TextContent>(e);
      if (run != nullptr && run->zoom_compensated) list.push_back(e);
    }
  }
  // The sources above overlap, and unique drops only adjacent repeats, hence the sort: 7, 3, 7
  // becomes 3, 7, 7 and then 3, 7. A repeat left in would emit two render items for one run.
  std::ranges::sort(list);
  list.erase(std::ranges::unique(list).begin(), list.end());
  return list;
}

// Writes the record to the renderer of the given mode only. On a mode change the caller must first
// remove the run from the other one, or both would hold it and the element counts that render
// compares would be off.
void TextElementPlugin::lay_out(EntityId entity, const TextContent& run, TextRenderMode mode) {
  if (mode == TextRenderMode::SignedDistance) {
    if (sdf_) {
      sdf_->tables().set_element(entity.to_bits(), element_of(entity, run));
      // Any record change rebuilds the renderer's vertices, as its colours live there.
      sdf_->tables().items_changed = true;
    }
  } else if (vector_) {
    vector_->tables().set_element(entity.to_bits(), element_of(entity, run));
  }
}

// Queues a transform write and remembers the state. With compare set, an equal state is dropped,
// which keeps still runs from causing uploads; without it the write is queued regardless, as
// needed once slots have been reassigned.
void TextElementPlugin::store_state(EntityId entity, const TextTransformState& state, bool compare) {
  const auto found = states_.find(entity);
  if (compare && found != states_.end() && found->second.eq(state)) return;
  pending_transforms_.emplace_back(entity, state);
  states_.insert_or_assign(entity, state);
}

void TextElementPlugin::write_transforms(const GpuContext& context) {
  bool sdf_written = false;
  bool vector_written = false;
  for (const auto& [entity, state] : pending_transforms_) {
    const auto mode = modes_.find(entity);
    // A run may have been forgotten after its state was queued; it then has no mode and no slot to
    // write.
    if (mode == modes_.end()) continue;
    if (mode->second == TextRenderMode::SignedDistance) {
      // The write stands left of the || so that it happens for every run, not just until the first
      // success. The flags then allow a single upload per renderer.
      if (sdf_) sdf_written = write_entry(sdf_->tables(), entity, state) || sdf_written;
    } else if (vector_) {
      vector_written = write_entry(vector_->tables(), entity, state) || vector_written;
    }
  }
  if (sdf_written && sdf_->tables().transforms_changed) sdf_->upload_transforms(context);
  if (vector_written && vector_->tables().transforms_changed) vector_->upload_transforms(context);
}

// The order of steps matters: faces must be installed before runs are laid out with them, records
// must be complete before a sync builds geometry, and transforms go last because the sync decides
// the slots they are written to.
void TextElementPlugin::prepare(const VoskWorld& world, std::span<const EntityId> entities,
                                runtime::PrepareContext& context, std::vector<runtime::RenderItem>& out) {
  if (context.gpu == nullptr) return;
  const GpuContext& gpu = *context.gpu;
  const font_manager::FontManager& fonts = *loading_.font_manager;

  // Faces that arrived; with any new face every run is laid out again.
  const bool installed = install_faces(gpu);
  if (installed) loading_.signals->fonts_updated = false;
  loading_.process_font_requests();
  loading_.flush_ready_fonts(world, context.follow_up);
  const bool full = installed || context.full_regather;
  if (full) clear_laid_out();

  // Forgetting.
  for (const EntityId entity : world.dirty.despawned) {
    forget(entity);
    clipped_.erase(entity);
  }
  // Gathered first and forgotten afterwards, because forget erases from laid_out_, the very set
  // being walked. This catches entities that still exist but have lost their text.
  std::vector<EntityId> gone;
  for (const EntityId entity : laid_out_) {
    if (world.get<TextContent>(entity) == nullptr) gone.push_back(entity);
  }
  for (const EntityId entity : gone) {
    forget(entity);
    clipped_.erase(entity);
  }

  const BoundingBox visible = context.camera.visible_bounds();
  const std::vector<EntityId> list = runs_to_examine(world, entities, context, full);
  std::uint32_t shown = 0;
  pending_transforms_.clear();
  std::vector<std::pair<EntityId, FontRequest>> requests;

  for (const EntityId entity : list) {
    const TextContent* run = world.get<TextContent>(entity);
    // Requiring a Transform here also guarantees that frame_transform returns a value, which is
    // dereferenced below without a test.
    if (run == nullptr || world.get<Transform>(entity) == nullptr) {
      forget(entity);
      continue;
    }
    const auto placed = frame_transform(world, entity, context.preview);
    const BoundingBox bounds = text_frame::run_world_bounds(world, entity, *placed, *run);
    // Out of view a run keeps everything it has until it is examined in view again.
    if (!text_frame::intersects(bounds, visible)) continue;
    ++shown;
    const LocalZ* local_z = world.get<LocalZ>(entity);
    // Emitted before it is known whether the face can be drawn. For a run still waiting, render
    // finds no mode and passes over the item.
    out.push_back(runtime::RenderItem{.entity = entity,
                                      .plugin_id = id(),
                                      .batch_key = 0,
                                      .pass = 0,
                                      .bounds = bounds,
                                      .z = 0,
                                      .sub_order = local_z != nullptr ? local_z->value : 0,
                                      .layer = varkel_core::components::z_index::kNormalLayer});
    const Parent* parent = world.get<Parent>(entity);
    // Only a direct parent that clips its children counts. The entry is erased otherwise, so a run
    // moved out of a clipping shape is not held to the old stencil value.
    if (parent != nullptr && world.contains(parent->entity) && world.get<ClipChildren>(parent->entity) != nullptr) {
      clipped_[entity] = varkel_core::components::clip_stencil_value(parent->entity);
    } else {
      clipped_.erase(entity);
    }

    const std::uint64_t signature = text_frame::content_signature(*run);
    const FontRequest request = run->font_key();
    const TextRenderMode wanted =
        drawn_mode(fonts, request, text_frame::wanted_mode(placed->scale.y, run->font_size, context.camera.zoom));
    const auto stored_mode = modes_.find(entity);
    const bool mode_changed = stored_mode == modes_.end() || stored_mode->second != wanted;
    const auto stored_signature = signatures_.find(entity);
    // The cheap path: with content and mode unchanged the glyph record is still good, so a run
    // that merely moved costs one transform write and no new geometry. A full pass never takes it,
    // as its records were just cleared.
    if (!full && laid_out_.contains(entity) && stored_signature != signatures_.end() &&
        stored_signature->second == signature && !mode_changed) {
      store_state(entity, text_frame::transform_state(world, entity, *placed), true);
      continue;
    }

    // Reached only by runs that are new, changed or waiting, so unchanged ones make no font
    // request. It comes before the drawable test because the waiting runs are the ones that need
    // the load.
    requests.emplace_back(entity, request);
    if (!font_loading::is_drawable(fonts, request)) {
      // It waits for its face; the font loading hands it back to the host once that settles.
      forget(entity);
      continue;
    }
    // Taken out of both renderers, since the run may sit in the one it is leaving; lay_out then
    // adds it to the other.
    if (mode_changed) {
      if (sdf_) sdf_->tables().remove(entity.to_bits());
      if (vector_) vector_->tables().remove(entity.to_bits());
    }
    lay_out(entity, *run, wanted);
    ++layouts_;
    signatures_.insert_or_assign(entity, signature);
    laid_out_.insert(entity);
    modes_.insert_or_assign(entity, wanted);
    store_state(entity, text_frame::transform_state(world, entity, *placed), true);
  }
  // The first number counts the runs in view, the second all that were examined: ten examined with
  // four in view gives 4 and 10.
  stats_ = {shown, static_cast<std::uint32_t>(list.size())};

  // Font requests of this frame: waiters queued, remaining faces prefetched, loads started.
  loading_.request_fonts(requests);

  // Geometry: a renderer whose records changed rebuilds all its runs in one pass.
  bool rebuilt = false;
  // Without an installed face there is nothing to build glyphs from. The sync is put off and the
  // change flag is not consumed here.
  if (vector_ && vector_->tables().items_changed && !vector_->tables().faces().empty()) {
    vector_->sync(gpu);
    rebuilt = true;
  }
  if (sdf_ && sdf_->tables().items_changed && !sdf_->tables().faces().empty()) {
    sdf_->sync(gpu);
    rebuilt = true;
  }
  if (rebuilt || full) {
    // Slots were handed out afresh: every run's entry is written again.
    pending_transforms_.clear();
    // Covers every laid-out run, including those out of view or not examined this frame, since a
    // rebuild moves their slots as well. Comparison is off because an unchanged state must still
    // reach its new slot.
    for (const EntityId entity : laid_out_) {
      if (world.get<TextContent>(entity) == nullptr) continue;
      const auto placed = frame_transform(world, entity, context.preview);
      if (!placed) continue;
      store_state(entity, text_frame::transform_state(world, entity, *placed), false);
    }
  }
  write_transforms(gpu);
}

// Sorts the batch's runs by renderer and clip, then draws the unclipped ones first and the clipped
// ones after them, so clipped text lands on top where the two overlap within a batch.
void TextElementPlugin::render(varkel_renderer::backend::RenderBackend& backend, const runtime::RenderBatch& batch,
                               runtime::RenderContext& context) {
  if (batch.items.empty() || backend.gpu_context() == nullptr) return;
  // The pass's own camera is preferred; the one made in init serves when the context brings none.
  const varkel_gpu::BindGroup& camera = context.camera_bind_group ? context.camera_bind_group : camera_bind_group_;
  std::vector<std::uint64_t> vector_runs;
  std::vector<std::uint64_t> sdf_runs;
  // The clipped runs by their clip's stencil value: vector runs, then signed-distance runs.
  std::map<std::uint32_t, std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>>> clipped;
  for (const runtime::RenderItem& item : batch.items) {
    const auto mode = modes_.find(item.entity);
    if (mode == modes_.end()) continue;
    const bool vector = mode->second == TextRenderMode::Vector;
    if (const auto clip = clipped_.find(item.entity); clip != clipped_.end()) {
      auto& [vectors, sdfs] = clipped[clip->second];
      (vector ? vectors : sdfs).push_back(item.entity.to_bits());
    } else {
      (vector ? vector_runs : sdf_runs).push_back(item.entity.to_bits());
    }
  }
  const WGPURenderPassEncoder pass = context.pass.get();
  // Skips an empty list or an absent renderer. draw_calls rises by one per list drawn, however
  // many faces the list spans and whatever the draw returns.
  const auto counted = [&](const std::vector<std::uint64_t>& list, bool present, const auto& draw) {
    if (list.empty() || !present) return;
    draw();
    ++context.draw_calls;
  };
  // Every run of a renderer in one batch: one call per face instead of one per run.
  counted(vector_runs, vector_.has_value(), [&] {
    // Drawing everything is right only if the batch holds every run in the table. Runs out of view
    // keep their records, so with five in the table and four in the batch the list must be drawn
    // run by run.
    const bool all = vector_runs.size() == vector_->tables().element_count() && clipped.empty();
    (void)(all ? vector_->draw_all(pass, camera, vector_renderer::Stencil::Ignore)
               : vector_->draw_runs(pass, camera, vector_runs, vector_renderer::Stencil::Ignore));
  });
  counted(sdf_runs, sdf_.has_value(), [&] {
    const bool all = sdf_runs.size() == sdf_->tables().element_count() && clipped.empty();
    (void)(all ? sdf_->draw_all(pass, camera, sdf_renderer::Stencil::Ignore)
               : sdf_->draw_runs(pass, camera, sdf_runs, sdf_renderer::Stencil::Ignore));
  });
  // The shapes that clip their children wrote their stencil values over their fill.
  for (const auto& [value, runs] : clipped) {
    const auto& [vectors, sdfs] = runs;
    // Set before both draws of this group, as the stencil-testing pipelines compare against it.
    // The map is ordered, so groups are drawn by rising stencil value.
    wgpuRenderPassEncoderSetStencilReference(pass, value);
    counted(vectors, vector_.has_value(),
            [&] { (void)vector_->draw_runs(pass, camera, vectors, vector_renderer::Stencil::Test); });
    counted(sdfs, sdf_.has_value(), [&] { (void)sdf_->draw_runs(pass, camera, sdfs, sdf_renderer::Stencil::Test); });
  }
}

}  // namespace varkel_plugin_text_element::text_plugin
