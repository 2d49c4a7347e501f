/*
 * Runs page loading and placeholders for PDF entities and holds the documents they have taken,
 * without adding render items. prepare moves the loading on and takes documents that have arrived.
 * update_world then removes the placeholders of those pages and spawns or relabels the others. The
 * two meet in the document map and the placeholders-dirty flag: prepare raises the flag when a
 * loaded page still has a placeholder, and update_world clears it.
 */
#include <varkel_plugin_pdf/plugin.hpp>

#include <algorithm>
#include <unordered_set>

#include <varkel_core/component_type.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_pdf/record_values.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>

namespace varkel_plugin_pdf::plugin {

namespace {

using components::PdfPageSource;
using varkel_core::component_type::key_of;

}  // namespace

PdfPlugin::PdfPlugin(const varkel_base::clock::Clock& clock, loading::StartFetch start_fetch)
    : loading_(clock, std::move(start_fetch)) {}

std::vector<varkel_core::component_type::Key> PdfPlugin::deps() const {
  return {key_of<PdfPageSource>(), key_of<varkel_core::components::Transform>(),
          key_of<varkel_core::components::ZIndex>()};
}

bool PdfPlugin::owns_entity(const VoskWorld& world, EntityId entity) const {
  return world.get<PdfPageSource>(entity) != nullptr;
}

// Takes the document only if the entity's current URL is loaded. False leaves an earlier document
// in place, so a page whose URL has changed keeps the old one until the new one arrives.
bool PdfPlugin::take_document(EntityId entity) {
  const auto url = loading_.current_url(entity);
  const loading::PageState* state = url ? loading_.state(*url) : nullptr;
  const auto* loaded = state != nullptr ? std::get_if<loading::Loaded>(state) : nullptr;
  if (loaded == nullptr) return false;
  // Shares ownership with the loading state, so the document survives when evict drops that state.
  page_documents_.insert_or_assign(entity, loaded->document);
  return true;
}

std::shared_ptr<const document::SvgDocument> PdfPlugin::page_document(EntityId entity) const {
  const auto found = page_documents_.find(entity);
  return found == page_documents_.end() ? nullptr : found->second;
}

// A page with no state yet counts as loading, just like one being fetched. Only a blank URL or a
// Failed state gives another text.
std::string_view PdfPlugin::label_text(const PdfPageSource& source) const {
  if (record_values::blank(source.svg_url)) return placeholder::kNoPageText;
  const loading::PageState* state = loading_.state(source.svg_url);
  if (state != nullptr && std::holds_alternative<loading::Failed>(*state)) return placeholder::kFailedText;
  return placeholder::kLoadingText;
}

void PdfPlugin::update_world(VoskWorld& world, std::span<const EntityId> entities, double /*now_ms*/) {
  const std::unordered_set<EntityId> listed(entities.begin(), entities.end());
  // Done before the placeholder loop, which uses this map to tell which pages still need one.
  std::erase_if(page_documents_, [&](const auto& entry) { return !listed.contains(entry.first); });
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
    if (source == nullptr || page_documents_.contains(entity)) continue;
    if (const auto links = placeholders_.find(entity); links != placeholders_.end()) {
      // Refreshed in each update, since the state may have gone from loading to failed since the
      // label was spawned.
      placeholder::set_label_text(world, links->second.label, label_text(*source));
    } else {
      placeholders_.emplace(entity, placeholder::spawn(world, entity, *source, label_text(*source)));
    }
  }
  // The labels are spawned after the text plugin's turn in this update, so they are laid out
  // here, again in later updates while their font loads.
  labels_waiting_ = false;
  if (!placeholders_.empty()) {
    if (const auto* fonts = world.resource<varkel_plugin_text_element::font_loading::FontManagerResource>();
        fonts != nullptr && fonts->manager) {
      for (const auto& [page, links] : placeholders_) {
        // lay_out stands on the left of the || so that it runs for every label; the other way
        // round, one waiting label would stop the rest from being laid out.
        labels_waiting_ = !placeholder::lay_out(world, links, *fonts->manager) || labels_waiting_;
      }
    }
  }
  loading_.clear_placeholders_dirty();
}

void PdfPlugin::prepare(const VoskWorld& world, std::span<const EntityId> entities,
                        varkel_renderer::runtime::PrepareContext& context,
                        std::vector<varkel_renderer::runtime::RenderItem>& /*out*/) {
  // Without a GPU context no loading step runs, so nothing is fetched either.
  if (context.gpu == nullptr) return;
  const auto placeholder_of = [this](EntityId entity) { return has_placeholder(entity); };
  loading_.begin_frame(context.camera_changed);
  loading_.forget_removed(world);
  // Comes before drain, which keeps only results whose URL is wanted. drain in turn frees the
  // in-flight slot, so choose_next can start the next fetch in the same frame.
  const std::vector<EntityId> kept = loading_.schedule(world, entities);
  loading_.drain(context.follow_up, placeholder_of);
  loading_.choose_next();
  // After drain, so a page that has just arrived is taken in this frame.
  for (const EntityId entity : kept) loading_.page_step(entity, has_placeholder(entity), take_document(entity));
  // Last, so documents are taken before their states can be dropped.
  loading_.evict();
}

bool PdfPlugin::requires_continuous_update() const {
  // Asks for more updates while a fetch is queued or running, a placeholder is due for removal, or
  // a label still waits for its layout.
  return loading_.has_pending_work() || loading_.placeholders_dirty() || labels_waiting_;
}

bool PdfPlugin::assets_settled(const VoskWorld& world) const {
  return loading_.assets_settled(world, [this](EntityId entity) { return has_placeholder(entity); });
}

}  // namespace varkel_plugin_pdf::plugin
