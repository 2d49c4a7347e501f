#pragma once
// The render plugin "pdf": fetches the page documents of the pages it is asked to prepare
// (through PageLoading), keeps a placeholder on every page that has no content yet, and
// tells the host while work is outstanding and when every page has settled.
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_plugin_pdf/loading.hpp>
#include <varkel_plugin_pdf/placeholder.hpp>
#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_plugin_pdf::plugin {

using varkel_renderer::runtime::EntityId;
using varkel_renderer::runtime::VoskWorld;

class PdfPlugin final : public varkel_renderer::runtime::RenderPlugin {
 public:
  // Fetches on the thread's local task set unless told otherwise; `clock` times the delay
  // before a page is fetched and outlives the plugin.
  explicit PdfPlugin(const varkel_base::clock::Clock& clock, loading::StartFetch start_fetch = loader::spawn_load_page);

  [[nodiscard]] std::string_view id() const override { return "pdf"; }
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override;
  [[nodiscard]] bool owns_entity(const VoskWorld& world, EntityId entity) const override;
  // Spawns and removes placeholders and keeps their labels saying why the page is empty.
  void update_world(VoskWorld& world, std::span<const EntityId> entities, double now_ms) override;
  void prepare(const VoskWorld& world, std::span<const EntityId> entities,
               varkel_renderer::runtime::PrepareContext& context,
               std::vector<varkel_renderer::runtime::RenderItem>& out) override;
  [[nodiscard]] bool requires_continuous_update() const override;
  [[nodiscard]] bool assets_settled(const VoskWorld& world) const override;

  [[nodiscard]] const loading::PageLoading& loading() const { return loading_; }
  // The document the page's content is built from, kept while the page is listed however
  // often the loading state drops it; none before its first document arrives. A page with
  // one has its content and no placeholder.
  [[nodiscard]] std::shared_ptr<const document::SvgDocument> page_document(EntityId entity) const;
  [[nodiscard]] const std::unordered_map<EntityId, placeholder::PlaceholderLinks>& placeholders() const {
    return placeholders_;
  }

 private:
  [[nodiscard]] bool has_placeholder(EntityId entity) const { return placeholders_.contains(entity); }
  [[nodiscard]] std::string_view label_text(const components::PdfPageSource& source) const;
  // Keeps the document of the page's current URL once it is loaded; true when it did.
  bool take_document(EntityId entity);

  loading::PageLoading loading_;
  std::unordered_map<EntityId, placeholder::PlaceholderLinks> placeholders_;
  std::unordered_map<EntityId, std::shared_ptr<const document::SvgDocument>> page_documents_;
  bool labels_waiting_ = false;  // a label's font is loading
};

}  // namespace varkel_plugin_pdf::plugin
