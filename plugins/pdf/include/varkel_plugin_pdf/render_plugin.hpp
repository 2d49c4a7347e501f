#pragma once
// The render plugin "pdf": fetches the page documents of the pages it is asked to prepare
// (through PageLoading), keeps a placeholder on every page that has no content yet, and
// tells the host while work is outstanding and when every page has settled.
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_plugin_pdf/loading.hpp>
#include <varkel_plugin_pdf/placeholder.hpp>
#include <varkel_plugin_pdf/renderer/page_content.hpp>
#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_plugin_pdf::plugin {

using varkel_renderer::runtime::EntityId;
using varkel_renderer::runtime::VoskWorld;

// A page's GPU content and the URL of the document it was built from.
struct EntityGpu {
  std::string url;
  renderer::page_content::PageGpu gpu;
  std::uint64_t drawn_frame = 0;  // the last frame that prepared it for drawing
};

class PdfPlugin final : public varkel_renderer::runtime::RenderPlugin {
 public:
  // Fetches on the thread's local task set unless told otherwise; `clock` times the delay
  // before a page is fetched and outlives the plugin.
  explicit PdfPlugin(const varkel_base::clock::Clock& clock, loading::StartFetch start_fetch = loader::spawn_load_page);

  [[nodiscard]] std::string_view id() const override { return "pdf"; }
  // The renderers and the camera of last resort.
  void init(const varkel_renderer::gpu::GpuContext& context) override;
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override;
  [[nodiscard]] bool owns_entity(const VoskWorld& world, EntityId entity) const override;
  // Spawns and removes placeholders and keeps their labels saying why the page is empty.
  void update_world(VoskWorld& world, std::span<const EntityId> entities, double now_ms) override;
  void prepare(const VoskWorld& world, std::span<const EntityId> entities,
               varkel_renderer::runtime::PrepareContext& context,
               std::vector<varkel_renderer::runtime::RenderItem>& out) override;
  // The pages in view with content: a new zoom prepares them again, so that their text
  // pictures are drawn anew once the camera stands (a pan moves the pictures along).
  [[nodiscard]] std::vector<EntityId> entities_for_camera_change(const VoskWorld& world,
                                                                 const varkel_renderer::runtime::EntitySet& visible,
                                                                 const varkel_renderer::camera::Camera& camera) const override;
  // The last preparation's pages placed again (their instances and uniforms rewritten) and
  // text pictures drawn.
  [[nodiscard]] std::array<std::uint32_t, 2> stats() const override { return {placed_, pictures_drawn_}; }
  [[nodiscard]] bool requires_continuous_update() const override;
  [[nodiscard]] bool assets_settled(const VoskWorld& world) const override;
  [[nodiscard]] std::vector<varkel_renderer::runtime::Omission> omissions(const VoskWorld& world) const override;
  // Every page's background, images and meshes first, then every page's text.
  void render(varkel_renderer::backend::RenderBackend& backend, const varkel_renderer::runtime::RenderBatch& batch,
              varkel_renderer::runtime::RenderContext& context) override;

  [[nodiscard]] const loading::PageLoading& loading() const { return loading_; }
  // The document the page's content is built from, kept while the page is listed however
  // often the loading state drops it; none before its first document arrives. A page with
  // one has its content and no placeholder.
  [[nodiscard]] std::shared_ptr<const document::SvgDocument> page_document(EntityId entity) const;
  [[nodiscard]] const std::unordered_map<EntityId, placeholder::PlaceholderLinks>& placeholders() const {
    return placeholders_;
  }
  [[nodiscard]] const std::unordered_map<EntityId, EntityGpu>& content() const { return content_; }
  [[nodiscard]] std::uint64_t content_bytes() const { return content_bytes_; }

 private:
  [[nodiscard]] bool has_placeholder(EntityId entity) const { return placeholders_.contains(entity); }
  // Keeps the document of the page's current URL once it is loaded, and builds the page's
  // content from it when the renderers exist; true when it did.
  bool take_document(const varkel_renderer::gpu::GpuContext& context, EntityId entity);
  // Places the page's content and appends its render item.
  void page_step(const VoskWorld& world, varkel_renderer::runtime::PrepareContext& context, EntityId entity,
                 std::vector<varkel_renderer::runtime::RenderItem>& out);
  void drop_content(EntityId entity);
  // Short of `content_wanted` bytes of the page budget or `grid_wanted` of the glyph grid
  // budget: the pages not drawn in the last frame give up their content, the longest undrawn
  // first, and load again when next prepared.
  void keep_within_budget(std::uint64_t content_wanted = 0, std::uint64_t grid_wanted = 0);
  // Warns once for each of the page's reasons that is new.
  void note_left_out(EntityId entity, const std::string& url, std::span<const std::string> reasons);
  [[nodiscard]] std::optional<renderer::page_content::Renderers> renderers() const;

  loading::PageLoading loading_;
  std::unordered_map<EntityId, placeholder::PlaceholderLinks> placeholders_;
  std::unordered_map<EntityId, std::shared_ptr<const document::SvgDocument>> page_documents_;
  bool labels_waiting_ = false;  // a label's font is loading

  std::optional<renderer::vector::PdfVectorRenderer> vector_;
  std::optional<renderer::image_pass::PdfImageRenderer> image_;
  std::optional<renderer::mesh_pass::PdfMeshRenderer> mesh_;
  std::optional<renderer::bar_pass::PdfBarRenderer> bars_;
  std::optional<renderer::text_picture::Painter> pictures_;
  varkel_gpu::BindGroupLayout camera_layout_;
  varkel_gpu::Buffer camera_buffer_;
  varkel_gpu::BindGroup camera_bind_group_;
  std::unordered_map<EntityId, EntityGpu> content_;
  std::uint64_t content_bytes_ = 0;
  std::uint64_t grid_bytes_ = 0;  // of content_'s glyph grids
  // What each page left out, and the pages whose content was not kept: the URL, and the bytes
  // that did not fit the budget (none: the GPU could not make it).
  struct Refused {
    std::string url;
    std::optional<std::uint64_t> bytes;
  };
  std::unordered_map<EntityId, std::vector<std::string>> left_out_;
  std::unordered_map<EntityId, Refused> failed_;
  std::uint64_t frame_ = 0;
  std::uint32_t placed_ = 0;
  std::uint32_t pictures_drawn_ = 0;
  std::optional<std::array<float, 3>> last_camera_;  // centre x, centre y, zoom of the last render
};

}  // namespace varkel_plugin_pdf::plugin
