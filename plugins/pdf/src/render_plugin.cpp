/*
 * Loads PDF pages, builds their GPU content and draws it in a base layer and a text layer.
 * update_world gives a placeholder to listed pages that have no document; prepare runs the
 * loading, turns loaded documents into content and emits a render item for each kept page; render
 * draws those whose content exists. Two running totals count the bytes of content and of glyph
 * grids, and pages not drawn lately are given up when either budget is exceeded. A page given up
 * that way loses its document too and goes through loading again.
 */
#include <varkel_plugin_pdf/render_plugin.hpp>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include <varkel_base/log.hpp>
#include <varkel_core/component_type.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_gpu/gpu.hpp>
#include <varkel_plugin_pdf/skeleton.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>
#include <varkel_renderer/budgets.hpp>
#include <varkel_renderer/gpu_objects.hpp>

namespace varkel_plugin_pdf::plugin {

namespace {

using components::PdfPageSource;
using varkel_core::component_type::key_of;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
namespace page_content = renderer::page_content;
namespace gpu_objects = varkel_renderer::gpu_objects;
namespace budgets = varkel_renderer::budgets;

constexpr const char* kLogTarget = "pdf";
constexpr std::string_view kOverBudget = "page content beyond the board's PDF page budget";
// Used as a prefix, with the GPU error added in brackets. That is why this reason is matched by
// its start and kOverBudget as a whole.
constexpr std::string_view kGpuFailed = "page content the GPU could not make";

// The page's height on screen in logical pixels.
float screen_height(const page_content::PageGpu& page, float zoom) {
  // Elements 2 and 3 are the page's y axis in world units, so their length is the vertical scale
  // whatever the rotation. With (0, 2), a view box height of 100 and a zoom of 1.5 the result is
  // 300.
  const auto& p = *page.page_to_world;
  return std::sqrt(p[2] * p[2] + p[3] * p[3]) * page.view_box[3] * zoom;
}

// The viewport in physical pixels.
page_content::View view_of(const varkel_renderer::camera::Camera& camera, float scale) {
  // Fractions are cut off and a side is at least 1: a width of 801 at scale 1.25 gives 1001, and a
  // width of 0 gives 1.
  return {camera, static_cast<std::uint32_t>(std::max(camera.viewport_width * scale, 1.0F)),
          static_cast<std::uint32_t>(std::max(camera.viewport_height * scale, 1.0F)), scale};
}

}  // namespace

PdfPlugin::PdfPlugin(const varkel_base::clock::Clock& clock, loading::StartFetch start_fetch)
    : loading_(clock, std::move(start_fetch)) {}

std::vector<varkel_core::component_type::Key> PdfPlugin::deps() const {
  return {key_of<Transform>(), key_of<PdfPageSource>(), key_of<BoundingBox>(),
          key_of<varkel_core::components::ZIndex>()};
}

// Makes the camera binding first, because the passes below are created against its layout. A pass
// that fails is logged and left empty, and the others are still made.
void PdfPlugin::init(const varkel_renderer::gpu::GpuContext& context) {
  const auto log = varkel_base::log::logger(kLogTarget);
  const WGPUBindGroupLayoutEntry entry = gpu_objects::uniform_entry(0, WGPUShaderStage_Vertex | WGPUShaderStage_Fragment);
  camera_layout_ = gpu_objects::create_bind_group_layout(context.device, "pdf_camera_bind_group_layout", {&entry, 1});
  // A start camera, so the buffer has its size and defined contents from the beginning.
  const auto uniform = varkel_renderer::camera::CameraUniform::from_camera({800.0F, 600.0F, 0.0F, 0.0F, 1.0F});
  camera_buffer_ = gpu_objects::create_buffer_init(context.device, context.queue, "pdf_camera_buffer",
                                                   WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
                                                   std::as_bytes(std::span(&uniform, 1)));
  WGPUBindGroupEntry binding{};
  binding.binding = 0;
  binding.buffer = camera_buffer_.get();
  binding.size = sizeof uniform;
  camera_bind_group_ = gpu_objects::create_bind_group(context.device, "pdf_camera_bind_group", camera_layout_, {&binding, 1});
  // Turns a failed creation into an empty optional after logging it, which is the form renderers()
  // tests.
  const auto made = [&](auto created, const char* what) {
    if (!created) log->error("the {} could not be made: {}", what, varkel_gpu::to_string(created.error()));
    return created ? std::optional(std::move(*created)) : std::nullopt;
  };
  vector_ = made(renderer::vector::PdfVectorRenderer::create(context, camera_layout_), "glyph pass");
  image_ = made(renderer::image_pass::PdfImageRenderer::create(context, camera_layout_), "image pass");
  mesh_ = made(renderer::mesh_pass::PdfMeshRenderer::create(context, camera_layout_), "mesh pass");
  bars_ = made(renderer::bar_pass::PdfBarRenderer::create(context, camera_layout_), "skeleton bar pass");
  // Not among the passes renderers() asks for: without a painter, page_step skips the text
  // pictures and the page is still placed.
  pictures_ = renderer::text_picture::Painter::create(context, camera_layout_);
}

// All four passes or none: if one could not be made, no page is built, placed or drawn.
std::optional<page_content::Renderers> PdfPlugin::renderers() const {
  if (!vector_ || !image_ || !mesh_ || !bars_) return std::nullopt;
  return page_content::Renderers{*vector_, *image_, *mesh_, *bars_};
}

bool PdfPlugin::owns_entity(const VoskWorld& world, EntityId entity) const {
  return world.get<PdfPageSource>(entity) != nullptr;
}

// Takes the entity's loaded document and builds GPU content for it if there is none for this URL.
// True means that the document was taken, not that the page can be drawn: a page refused by the
// GPU or the budget returns true as well. Such a page is noted in failed_, so it is not built
// again in every frame.
bool PdfPlugin::take_document(const varkel_renderer::gpu::GpuContext& context, EntityId entity) {
  const auto url = loading_.current_url(entity);
  const loading::PageState* state = url ? loading_.state(*url) : nullptr;
  const auto* loaded = state != nullptr ? std::get_if<loading::Loaded>(state) : nullptr;
  if (loaded == nullptr) return false;
  page_documents_.insert_or_assign(entity, loaded->document);
  const auto found = content_.find(entity);
  const auto passes = renderers();
  // Content of the same URL is kept. Without the passes the document still counts as taken, so the
  // placeholder goes even though nothing is built.
  if (!passes || (found != content_.end() && found->second.url == *url)) return true;
  if (const auto refused = failed_.find(entity); refused != failed_.end() && refused->second.url == *url) {
    // A page the GPU failed to make waits for memory to be given up; one over the budget makes room if it can.
    const auto needed = refused->second.bytes;
    // No size is recorded when the GPU refused the page. It is left alone until failed_ is cleared
    // or its URL changes.
    if (!needed) return true;
    // This can clear failed_ and so end the life of the entry found above, which is why the size
    // was copied out first.
    keep_within_budget(*needed);
    // The size is known from the earlier build, so a page that still does not fit is turned away
    // without building it again.
    if (content_bytes_ + *needed > budgets::kPdfPageBytes) return true;
  }
  // Content of a former URL goes before the new page is built, so its bytes do not count against
  // the new one.
  drop_content(entity);
  const std::size_t glyphs = loaded->document->glyphs.size();
  // Rounds the glyph count up to whole rows before turning it into bytes. If a row held 4 glyphs,
  // 9 glyphs would be counted as 12.
  const std::uint64_t grid_wanted = (glyphs + renderer::vector::kGlyphsPerRow - 1) / renderer::vector::kGlyphsPerRow *
                                    renderer::vector::kGlyphsPerRow * renderer::vector::kGlyphRegionBytes;
  // The wish is capped at the whole budget. Without the cap, a page wanting more than that could
  // never fit and would push out every undrawn page in vain.
  keep_within_budget(0, std::min(grid_wanted, budgets::kPdfGlyphGridBytes));
  // The inner min keeps the unsigned subtraction from wrapping when the grids in use exceed the
  // budget; the page then gets 0 bytes.
  const std::uint64_t grid_left = budgets::kPdfGlyphGridBytes - std::min(grid_bytes_, budgets::kPdfGlyphGridBytes);
  // A device that cannot make the page (out of memory, say) leaves this page undrawn, not the board.
  auto built = context.gpu->scoped([&] { return page_content::build(context, *passes, *loaded->document, grid_left); });
  // There are two levels of failure, the outer from the error scope and the inner from the build
  // itself. Both leave the page undrawn and are handled alike.
  if (!built || !*built) {
    const auto error = built ? built->error() : built.error();
    failed_.insert_or_assign(entity, Refused{*url, std::nullopt});
    const std::string reason = fmt::format("{} ({})", kGpuFailed, varkel_gpu::to_string(error));
    note_left_out(entity, *url, {&reason, 1});
    return true;
  }
  failed_.erase(entity);
  // A page that was once left out whole is drawn now.
  std::erase_if(left_out_[entity],
                [](const std::string& reason) { return reason == kOverBudget || reason.starts_with(kGpuFailed); });
  const page_content::PageGpu& page = **built;
  varkel_base::log::logger(kLogTarget)
      ->debug("[pdf] page {}: {} bytes, {} of them glyph grids ({} of the board's {}), {} skeleton bars in one draw",
              *url, page.bytes, page.glyphs.atlas.grid_bytes, grid_bytes_ + page.glyphs.atlas.grid_bytes,
              budgets::kPdfGlyphGridBytes, page.skeleton_bars.count);
  // Parts that the build left out are noted although the rest of the page is drawn.
  note_left_out(entity, *url, page.left_out);
  // These totals are read by the budget checks and must change together with content_: added here,
  // taken off in drop_content and update_world.
  content_bytes_ += page.bytes;
  grid_bytes_ += page.glyphs.atlas.grid_bytes;
  // Marked as drawn in the current frame, so the budget check that follows cannot choose the page
  // just built.
  content_.insert_or_assign(entity, EntityGpu{*url, std::move(**built), frame_});
  keep_within_budget();
  // The pages on screen hold the budget: this one waits until content is given up.
  if (content_bytes_ > budgets::kPdfPageBytes) {
    const std::uint64_t bytes = page.bytes;
    // Its size is remembered with the refusal, so a later frame can make room for it and try
    // again.
    drop_content(entity);
    failed_.insert_or_assign(entity, Refused{*url, bytes});
    const std::string reason(kOverBudget);
    note_left_out(entity, *url, {&reason, 1});
  }
  return true;
}

// Adds reasons to the entity's list, which omissions() reports. A reason already listed is
// skipped, so a page that is tried again and again does not repeat its warning.
void PdfPlugin::note_left_out(EntityId entity, const std::string& url, std::span<const std::string> reasons) {
  auto& noted = left_out_[entity];
  for (const std::string& reason : reasons) {
    if (std::ranges::find(noted, reason) != noted.end()) continue;
    varkel_base::log::logger(kLogTarget)->warn("[pdf] page {}: {} left out", url, reason);
    noted.push_back(reason);
  }
}

// Takes the page's bytes off both totals before its content is erased. An entity without content
// is left as it is.
void PdfPlugin::drop_content(EntityId entity) {
  const auto found = content_.find(entity);
  if (found == content_.end()) return;
  content_bytes_ -= found->second.gpu.bytes;
  grid_bytes_ -= found->second.gpu.glyphs.atlas.grid_bytes;
  content_.erase(found);
}

// Gives up the pages drawn longest ago until the totals plus the wanted bytes fit both budgets. It
// may stop short of that when only lately drawn pages are left, so callers check the totals again.
void PdfPlugin::keep_within_budget(std::uint64_t content_wanted, std::uint64_t grid_wanted) {
  const auto over = [&] {
    return content_bytes_ + content_wanted > budgets::kPdfPageBytes ||
           grid_bytes_ + grid_wanted > budgets::kPdfGlyphGridBytes;
  };
  if (!over()) return;
  std::vector<std::pair<std::uint64_t, EntityId>> undrawn;
  for (const auto& [entity, content] : content_) {
    // Pages of this frame and the last are spared, because those later in the current prepare have
    // not been marked yet. In frame 10, content drawn in frame 9 stays and content from frame 8
    // may go.
    if (content.drawn_frame + 1 < frame_) undrawn.emplace_back(content.drawn_frame, entity);
  }
  // Pairs sort by frame first, so the oldest come first; equal frames are ordered by entity.
  std::ranges::sort(undrawn);
  for (const auto& [frame, entity] : undrawn) {
    if (!over()) break;
    drop_content(entity);
    // With the document gone, update_world gives the page a placeholder again, and forget_taken
    // lets schedule queue its URL once more.
    page_documents_.erase(entity);
    loading_.forget_taken(entity);
    // What did not fit, or failed for want of memory, may now.
    failed_.clear();
  }
}

std::vector<varkel_renderer::runtime::Omission> PdfPlugin::omissions(const VoskWorld& /*world*/) const {
  std::vector<varkel_renderer::runtime::Omission> out;
  for (const auto& [entity, reasons] : left_out_) {
    for (const std::string& reason : reasons) out.push_back({entity, reason});
  }
  // In the order of the entities' ids, not the map's.
  std::ranges::stable_sort(out, [](const auto& a, const auto& b) { return a.entity.to_bits() < b.entity.to_bits(); });
  return out;
}

std::shared_ptr<const document::SvgDocument> PdfPlugin::page_document(EntityId entity) const {
  const auto found = page_documents_.find(entity);
  return found == page_documents_.end() ? nullptr : found->second;
}

void PdfPlugin::update_world(VoskWorld& world, std::span<const EntityId> entities, double /*now_ms*/) {
  const std::unordered_set<EntityId> listed(entities.begin(), entities.end());
  std::erase_if(page_documents_, [&](const auto& entry) { return !listed.contains(entry.first); });
  // Unlisted pages are erased through the iterator so that the loop can go on, with the same
  // bookkeeping as drop_content.
  for (auto it = content_.begin(); it != content_.end();) {
    if (listed.contains(it->first)) {
      ++it;
    } else {
      content_bytes_ -= it->second.gpu.bytes;
      grid_bytes_ -= it->second.gpu.glyphs.atlas.grid_bytes;
      it = content_.erase(it);
      // The freed bytes may be enough for a page refused earlier, so the refusals are forgotten.
      failed_.clear();
    }
  }
  std::erase_if(left_out_, [&](const auto& entry) { return !listed.contains(entry.first); });
  std::erase_if(failed_, [&](const auto& entry) { return !listed.contains(entry.first); });
  // A page whose content is built needs its placeholder no more.
  for (auto it = placeholders_.begin(); it != placeholders_.end();) {
    if (listed.contains(it->first) && !page_documents_.contains(it->first)) {
      ++it;
      continue;
    }
    placeholder::despawn(world, it->second);
    it = placeholders_.erase(it);
  }
  for (const EntityId entity : entities) {
    const auto* source = world.get<PdfPageSource>(entity);
    // A page with a document gets no placeholder, even if the GPU or the budget refused its
    // content.
    if (source == nullptr || page_documents_.contains(entity) || placeholders_.contains(entity)) continue;
    placeholders_.emplace(entity, placeholder::spawn(world, entity, *source));
  }
  // The labels are spawned after the text plugin's turn in this update, so they are laid out
  // here, again in later updates while their font loads.
  labels_waiting_ = false;
  if (!placeholders_.empty()) {
    if (const auto* fonts = world.resource<varkel_plugin_text_element::font_loading::FontManagerResource>();
        fonts != nullptr && fonts->manager) {
      for (const auto& [page, links] : placeholders_) {
        // lay_out comes first in the expression so that it is called for each label, even when an
        // earlier one is already known to be waiting.
        labels_waiting_ = !placeholder::lay_out(world, links, *fonts->manager) || labels_waiting_;
      }
    }
  }
  loading_.clear_placeholders_dirty();
}

void PdfPlugin::prepare(const VoskWorld& world, std::span<const EntityId> entities,
                        varkel_renderer::runtime::PrepareContext& context,
                        std::vector<varkel_renderer::runtime::RenderItem>& out) {
  if (context.gpu == nullptr) return;
  // Counted up before any page is handled, since take_document and page_step mark content with
  // this number and the budget check compares against it.
  ++frame_;
  placed_ = 0;
  pictures_drawn_ = 0;
  const auto placeholder_of = [this](EntityId entity) { return has_placeholder(entity); };
  loading_.begin_frame(context.camera_changed);
  loading_.forget_removed(world);
  // schedule sets the wanted URLs that drain checks, and drain frees the in-flight slot for
  // choose_next, so these three keep this order.
  const std::vector<EntityId> kept = loading_.schedule(world, entities);
  loading_.drain(context.follow_up, placeholder_of);
  loading_.choose_next();
  for (const EntityId entity : kept) {
    // Taking the document comes before the page's own step, so a page built now is also placed and
    // shown in this frame.
    loading_.page_step(entity, has_placeholder(entity), take_document(*context.gpu, entity));
    page_step(world, context, entity, out);
  }
  // Runs when all kept pages have taken their documents, so none loses its state before it could
  // be used.
  loading_.evict();
}

// Places the page's content, updates its text picture and pushes its render item. The source and
// transform are read without a check because schedule kept only entities that have both.
void PdfPlugin::page_step(const VoskWorld& world, varkel_renderer::runtime::PrepareContext& context, EntityId entity,
                          std::vector<varkel_renderer::runtime::RenderItem>& out) {
  const auto* source = world.get<PdfPageSource>(entity);
  Transform t = *world.get<Transform>(entity);
  // A preview transform replaces the stored one for this frame's drawing only; the world is read
  // and not changed.
  if (context.preview != nullptr) {
    if (const auto preview = context.preview->resolve_world_transform(world, entity)) t = *preview;
  }
  const auto passes = renderers();
  if (const auto found = content_.find(entity); found != content_.end() && passes) {
    // The host prepares the pages it is about to draw.
    found->second.drawn_frame = frame_;
    page_content::PageGpu& page = found->second.gpu;
    const page_content::Placement placement{t.position.x, t.position.y, t.scale.x, t.scale.y, t.rotation,
                                            source->width, source->height};
    // Placing the page and showing its text may change the bytes it holds, so the count is taken
    // before both.
    const std::uint64_t before = page.bytes;
    placed_ += page_content::place(*context.gpu, *passes, page, page_content::page_to_world(placement, page.view_box)) ? 1 : 0;
    if (pictures_) {
      // While the camera moves, a picture that no longer fits waits for a still frame.
      switch (page_content::show_text(*context.gpu, *passes, *pictures_, page,
                                      view_of(context.camera, context.scale_factor), !context.camera_changed)) {
        case page_content::TextPicture::Drawn: ++pictures_drawn_; break;
        // The entity is handed back to be prepared again, which gives its picture another chance
        // in a later frame.
        case page_content::TextPicture::Waiting: context.follow_up.push_back(entity); break;
        case page_content::TextPicture::None:
        case page_content::TextPicture::Shown: break;
      }
    }
    // Also right when the page shrinks, because the unsigned difference wraps and wraps back in
    // the sum: going from 100 to 60 bytes turns a total of 500 into 460.
    content_bytes_ += page.bytes - before;
  }
  const BoundingBox* box = world.get<BoundingBox>(entity);
  // Without a bounding box the page's own size is used, centred on its position: 200 by 100 gives
  // corners at (-100, -50) and (100, 50).
  const BoundingBox local = box != nullptr ? *box
                                           : BoundingBox{{-source->width / 2.0F, -source->height / 2.0F},
                                                         {source->width / 2.0F, source->height / 2.0F}};
  const auto* local_z = world.get<varkel_core::components::LocalZ>(entity);
  // Pushed whether or not the page has content; render passes over entities without any.
  out.push_back({.entity = entity,
                 .plugin_id = id(),
                 .batch_key = 1,
                 .pass = 0,
                 .bounds = local.to_world_rotated(t.position, t.scale, t.rotation),
                 .z = 0,
                 .sub_order = local_z != nullptr ? local_z->value : 0,
                 .layer = varkel_core::components::z_index::kNormalLayer});
}

// Draws the batch in two rounds and adds the number of draw calls to the context. Pages without
// content are skipped.
void PdfPlugin::render(varkel_renderer::backend::RenderBackend& /*backend*/,
                       const varkel_renderer::runtime::RenderBatch& batch,
                       varkel_renderer::runtime::RenderContext& context) {
  if (batch.items.empty()) return;
  const auto& camera = context.camera;
  const std::array<float, 3> now{camera.centre_x, camera.centre_y, camera.zoom};
  // Still means the same centre and zoom as at the last non-empty batch. The values are compared
  // exactly, so the slightest move counts as motion.
  const bool still = last_camera_ == now;
  last_camera_ = now;
  std::vector<page_content::PageGpu*> pages;
  for (const auto& item : batch.items) {
    const auto found = content_.find(item.entity);
    if (found == content_.end()) continue;
    page_content::PageGpu& page = found->second.gpu;
    // The next flag depends on the present one as well as on the height and the stillness, so it
    // is stored with the page. Without a page_to_world there is no height to judge by, and the
    // flag stays as it was.
    if (page.page_to_world) page.skeleton = skeleton::next_skeleton_flag(page.skeleton, screen_height(page, camera.zoom), still);
    pages.push_back(&page);
  }
  // The host's camera group is preferred; the one made in init is used when the context has none.
  const varkel_gpu::BindGroup& camera_group = context.camera_bind_group ? context.camera_bind_group : camera_bind_group_;
  const auto passes = renderers();
  if (!camera_group || !passes || pages.empty()) return;
  const page_content::View view = view_of(camera, context.scale_factor);
  // The base layers of the whole batch are drawn before any text layer, both in the order of the
  // batch's items.
  for (const page_content::PageGpu* page : pages) {
    context.draw_calls += page_content::draw_base_layer(context.pass.get(), *passes, camera_group, *page, view);
  }
  for (const page_content::PageGpu* page : pages) {
    context.draw_calls += page_content::draw_text_layer(context.pass.get(), *passes, camera_group, *page, view);
  }
}

// Only visible pages with content need another prepare when the camera moves, since their text
// pictures depend on the view. Pages still loading come back through the follow-up list instead.
std::vector<EntityId> PdfPlugin::entities_for_camera_change(const VoskWorld& /*world*/,
                                                            const varkel_renderer::runtime::EntitySet& visible,
                                                            const varkel_renderer::camera::Camera& /*camera*/) const {
  std::vector<EntityId> pages;
  for (const auto& [entity, content] : content_) {
    if (visible.contains(entity)) pages.push_back(entity);
  }
  // Prepared in the order of their ids, not the map's.
  std::ranges::sort(pages, [](EntityId a, EntityId b) { return a.to_bits() < b.to_bits(); });
  return pages;
}

// Keeps updates coming while fetches are queued or running, placeholders wait to be removed, or
// labels have not been laid out.
bool PdfPlugin::requires_continuous_update() const {
  return loading_.has_pending_work() || loading_.placeholders_dirty() || labels_waiting_;
}

// Judged by documents and placeholders alone: a page whose content was refused still counts as
// settled once its document is taken and its placeholder gone.
bool PdfPlugin::assets_settled(const VoskWorld& world) const {
  return loading_.assets_settled(world, [this](EntityId entity) { return has_placeholder(entity); });
}

}  // namespace varkel_plugin_pdf::plugin
