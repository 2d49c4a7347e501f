/*
 * Draws stroke entities, and the stroke still being drawn, through cached renderers. prepare()
 * puts each stroke's points in world space, gives it a version that changes only with its outline
 * or colour, and emits one render item per stroke. render() gathers a batch's entities and
 * versions into a key and reuses a renderer from an earlier frame that holds the same key.
 * render_overlays() draws the preview with a renderer of its own. init() must come first, since it
 * makes the camera bind group that both drawing calls need, and begin_frame() advances the counter
 * that decides which renderers are free.
 */
#include <varkel_plugin_freedraw/render_plugin.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/world_transform.hpp>
#include <varkel_plugin_freedraw/bounds.hpp>
#include <varkel_renderer/gpu_objects.hpp>

namespace varkel_plugin_freedraw::plugin {
namespace {

namespace gpu_objects = varkel_renderer::gpu_objects;
using components::FreedrawGeometry;
using components::FreedrawPreview;
using varkel_core::components::BoundingBox;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_renderer::camera::CameraUniform;

// A batch renderer unused for this many frames is let go.
constexpr std::uint64_t kKeepFrames = 2;

}  // namespace

// Keeps the ribbon about equally wide on screen: 2 at zoom 1, 1 at zoom 2. The floor of 0.1 caps
// it at 20 and keeps zoom 0 from dividing by zero.
float ribbon_half_width(float zoom) { return 2.0f / std::max(zoom, 0.1f); }

void FreedrawRenderPlugin::init(const varkel_renderer::gpu::GpuContext& context) {
  camera_buffer_ = gpu_objects::create_buffer(context.device, "Freedraw Camera Buffer",
                                              WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst, sizeof(CameraUniform));
  const WGPUBindGroupLayoutEntry entries[] = {gpu_objects::uniform_entry(0, WGPUShaderStage_Vertex)};
  camera_layout_ = gpu_objects::create_bind_group_layout(context.device, "Freedraw Bind Group Layout", entries);
  const WGPUBindGroupEntry bindings[] = {{nullptr, 0, camera_buffer_.get(), 0, sizeof(CameraUniform), nullptr, nullptr}};
  camera_bind_group_ = gpu_objects::create_bind_group(context.device, "Freedraw Camera Bind Group", camera_layout_, bindings);
  // Renderers made before this call were built on the earlier context and camera layout, so they
  // are dropped and made again on demand.
  batches_.clear();
  preview_ = renderer::FreedrawRenderer::create(context, camera_layout_);
  preview_outline_.clear();
}

void FreedrawRenderPlugin::begin_frame() {
  ++frame_;
  std::erase_if(batches_, [this](const BatchRenderer& batch) {
    // A renderer used in frame 10 survives 11 and 12 and goes at the start of 13; its upload count
    // is kept, so that uploads() does not fall.
    if (frame_ - batch.used_in_frame <= kKeepFrames) return false;
    retired_uploads_ += batch.renderer.uploads();
    return true;
  });
}

void FreedrawRenderPlugin::write_camera(const varkel_renderer::gpu::GpuContext& context,
                                        const varkel_renderer::camera::Camera& camera) {
  if (!camera_buffer_) return;
  const auto uniform = CameraUniform::from_camera(camera);
  wgpuQueueWriteBuffer(context.queue.get(), camera_buffer_.get(), 0, &uniform, sizeof uniform);
}

void FreedrawRenderPlugin::update_camera(const varkel_renderer::camera::Camera& camera,
                                         const varkel_renderer::gpu::GpuContext* context) {
  if (context != nullptr) write_camera(*context, camera);
}

bool FreedrawRenderPlugin::owns_entity(const runtime::VoskWorld& world, EntityId entity) const {
  return world.get<FreedrawGeometry>(entity) != nullptr;
}

std::vector<varkel_core::component_type::Key> FreedrawRenderPlugin::deps() const {
  using varkel_core::component_type::key_of;
  static const std::vector<varkel_core::component_type::Key> kDeps{
      key_of<FreedrawGeometry>(), key_of<Transform>(), key_of<BoundingBox>(),
      key_of<varkel_core::components::ZIndex>(), key_of<varkel_core::components::ZOrder>(), key_of<Parent>()};
  return kDeps;
}

const PreparedStroke* FreedrawRenderPlugin::prepared(EntityId entity) const {
  const auto it = prepared_.find(entity);
  return it == prepared_.end() ? nullptr : &it->second;
}

std::uint32_t FreedrawRenderPlugin::uploads() const {
  std::uint32_t total = retired_uploads_ + (preview_ ? preview_->uploads() : 0);
  for (const BatchRenderer& batch : batches_) total += batch.renderer.uploads();
  return total;
}

void FreedrawRenderPlugin::prepare(const runtime::VoskWorld& world, std::span<const EntityId> entities,
                                   runtime::PrepareContext& context, std::vector<runtime::RenderItem>& out) {
  // Without a GPU context the strokes prepared earlier stay as they are.
  if (context.gpu == nullptr) return;
  write_camera(*context.gpu, context.camera);
  // Holds for as long as the preview carries a stroke in progress.
  continuous_ = context.preview != nullptr &&
                context.preview->get_custom<FreedrawPreview>(components::kFreedrawPreviewKey) != nullptr;
  // Strokes prepared earlier stay cached while their entity lives, even when it is missing from
  // this call's list.
  std::erase_if(prepared_, [&world](const auto& entry) { return !world.contains(entry.first); });
  for (const EntityId entity : entities) {
    const auto* geometry = world.get<FreedrawGeometry>(entity);
    const auto* own = world.get<Transform>(entity);
    if (geometry == nullptr || own == nullptr) {
      prepared_.erase(entity);
      continue;
    }
    // A drag, resize or turn in progress shows through the preview's placements.
    std::optional<Transform> placed;
    if (context.preview != nullptr) placed = context.preview->resolve_world_transform(world, entity);
    if (!placed) placed = varkel_core::world_transform::resolve_world_transform(world, entity);
    const Transform transform = placed.value_or(*own);
    const auto* box = world.get<BoundingBox>(entity);
    // An entity with a parent takes the origin of its coordinates as pivot, a free one the centre
    // of its box; the box is computed from the points when the component is absent.
    const components::Vec2 pivot = world.get<Parent>(entity) != nullptr ? components::Vec2{0.0f, 0.0f}
                                   : box != nullptr                     ? box->center()
                                                                        : geometry->bounds().center();
    PreparedStroke stroke{{}, geometry->color, {}, 0};
    stroke.outline.reserve(geometry->points.size());
    for (const auto p : geometry->points) stroke.outline.push_back(bounds::transform_point(transform, p, pivot));
    // Taken from the transformed points, so the box follows a rotation.
    stroke.box = FreedrawGeometry{stroke.outline, {}}.bounds();
    // An entity prepared again unchanged keeps its version, and its batch its buffers.
    const auto held = prepared_.find(entity);
    // Outlines are compared point by point. Versions come from one counter shared by all strokes,
    // so a changed stroke gets a number of its own and old batch keys stop matching.
    const bool same = held != prepared_.end() && held->second.outline == stroke.outline && held->second.color == stroke.color;
    stroke.version = same ? held->second.version : ++next_version_;
    prepared_.insert_or_assign(entity, std::move(stroke));
  }
  // Items go out in the order of the list; entities erased above are skipped.
  for (const EntityId entity : entities) {
    const auto it = prepared_.find(entity);
    if (it == prepared_.end()) continue;
    out.push_back(runtime::RenderItem{.entity = entity,
                                      .plugin_id = id(),
                                      .batch_key = 0,
                                      .pass = 0,
                                      .bounds = it->second.box,
                                      .z = 0,
                                      .sub_order = 0,
                                      .layer = 1});
  }
  visible_ = 0;
  if (context.visible != nullptr) {
    // Counts across all prepared strokes, not just those in this call's list.
    for (const auto& [entity, stroke] : prepared_) visible_ += context.visible->contains(entity) ? 1 : 0;
  }
}

void FreedrawRenderPlugin::render(varkel_renderer::backend::RenderBackend& backend, const runtime::RenderBatch& batch,
                                  runtime::RenderContext& context) {
  const auto* gpu = backend.gpu_context();
  if (batch.items.empty() || gpu == nullptr || !camera_bind_group_) return;
  BatchKey key;
  for (const runtime::RenderItem& item : batch.items) {
    if (const PreparedStroke* stroke = prepared(item.entity)) key.emplace_back(item.entity, stroke->version);
  }
  // The same strokes as a batch of the last frames: its buffers stand.
  auto found = std::ranges::find_if(batches_, [&](const BatchRenderer& b) { return b.used_in_frame != frame_ && b.key == key; });
  if (found == batches_.end()) {
    // With no match, a renderer not yet used this frame is refilled, and a new one is created only
    // when all are taken. Those used in this frame are passed over, because they hold another
    // batch's strokes.
    found = std::ranges::find_if(batches_, [this](const BatchRenderer& b) { return b.used_in_frame != frame_; });
    if (found == batches_.end()) {
      auto made = renderer::FreedrawRenderer::create(*gpu, camera_layout_);
      if (!made) return;
      batches_.push_back({std::move(*made), {}, 0});
      found = std::prev(batches_.end());
    }
    found->renderer.clear();
    for (const auto& [entity, version] : key) {
      // The key holds only entities that prepared() found, so at() finds them too.
      const PreparedStroke& stroke = prepared_.at(entity);
      found->renderer.add_stroke_from_outline(stroke.outline, stroke.color);
    }
    found->key = std::move(key);
  }
  found->used_in_frame = frame_;
  // Set on a reused renderer too, because the zoom can change while the strokes do not.
  found->renderer.set_half_width(ribbon_half_width(context.camera.zoom));
  found->renderer.sync(*gpu);
  found->renderer.render(context.pass.get(), camera_bind_group_, context.draw_calls);
}

void FreedrawRenderPlugin::render_overlays(varkel_renderer::backend::RenderBackend& backend,
                                           runtime::RenderContext& context) {
  const auto* shown = context.preview.get_custom<FreedrawPreview>(components::kFreedrawPreviewKey);
  const auto* gpu = backend.gpu_context();
  if (shown == nullptr || gpu == nullptr || !preview_ || !camera_bind_group_) return;
  std::vector<components::Vec2> outline = shown->outline.flat();
  // Fewer than three points enclose no area, so nothing is drawn.
  if (outline.size() <= 2) return;
  write_camera(*gpu, context.camera);
  preview_->set_half_width(ribbon_half_width(context.camera.zoom));
  // While the outline stays the same, the stroke already queued is kept and not built again.
  if (outline != preview_outline_ || preview_->queued() == 0) {
    preview_->clear();
    preview_->add_stroke_from_outline(outline, shown->color);
    preview_outline_ = std::move(outline);
  }
  preview_->sync(*gpu);
  preview_->render(context.pass.get(), camera_bind_group_, context.draw_calls);
}

}  // namespace varkel_plugin_freedraw::plugin
