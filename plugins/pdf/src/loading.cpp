/*
 * Decides which page URL to fetch next and tracks each requested URL as Loading, Loaded or Failed.
 * In a frame the plugin calls begin_frame, forget_removed, schedule, drain, choose_next, page_step
 * for the kept entities and then evict. schedule queues URLs with a delay, choose_next starts at
 * most one fetch, and its result reaches drain through the shared completed list. States are keyed
 * by URL, so entities with the same URL share one document, while separate maps hold what each
 * entity wants, shows and has already taken.
 */
#include <varkel_plugin_pdf/loading.hpp>

#include <algorithm>
#include <limits>

#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_pdf/components.hpp>
#include <varkel_plugin_pdf/record_values.hpp>

namespace varkel_plugin_pdf::loading {

namespace {

using components::PdfPageSource;
using record_values::blank;
using varkel_core::components::Transform;

bool is_loaded(const PageState* state) { return state != nullptr && std::holds_alternative<Loaded>(*state); }

template <class Map>
void erase_missing(Map& map, const VoskWorld& world) {
  std::erase_if(map, [&](const auto& entry) { return !world.contains(entry.first); });
}

}  // namespace

// The completed list is held by shared pointer because fetches write to it too: one that ends
// after this object is gone still has a list to append to.
PageLoading::PageLoading(const varkel_base::clock::Clock& clock, StartFetch start_fetch)
    : clock_(clock), start_fetch_(std::move(start_fetch)), completed_(std::make_shared<loader::Completed::element_type>()) {}

void PageLoading::begin_frame(bool camera_changed) {
  if (camera_changed) {
    quiet_frames_ = 0;
  } else if (quiet_frames_ < std::numeric_limits<std::uint32_t>::max()) {
    // Stops at the largest value, since wrapping to 0 would look like a camera that has just
    // moved.
    ++quiet_frames_;
  }
}

void PageLoading::forget_removed(const VoskWorld& world) {
  erase_missing(displayed_urls_, world);
  erase_missing(current_urls_, world);
  erase_missing(scheduled_, world);
  erase_missing(taken_urls_, world);
}

// True when the entity has taken the document of exactly this URL. A changed URL makes it false
// again, so the new page is loaded.
bool PageLoading::needs_no_document(EntityId entity, const std::string& url) const {
  const auto taken = taken_urls_.find(entity);
  return taken != taken_urls_.end() && taken->second == url;
}

// Returns the entities that have both a page source and a transform, in the order given. Later
// steps rely on this and read both without a null check.
std::vector<EntityId> PageLoading::schedule(const VoskWorld& world, std::span<const EntityId> entities) {
  std::vector<EntityId> kept;
  const double now = clock_.now_ms();
  for (const EntityId entity : entities) {
    const auto* page = world.get<PdfPageSource>(entity);
    if (world.get<Transform>(entity) == nullptr || page == nullptr) {
      displayed_urls_.erase(entity);
      current_urls_.erase(entity);
      scheduled_.erase(entity);
      taken_urls_.erase(entity);
      continue;
    }
    current_urls_.insert_or_assign(entity, page->svg_url);
    // A page whose state is known, or that built its content from this URL already, waits
    // for nothing: scheduling it again after its document was evicted would fetch for ever.
    // A blank URL names no page document: there is nothing to fetch.
    if (blank(page->svg_url) || page_states_.contains(page->svg_url) || needs_no_document(entity, page->svg_url)) {
      scheduled_.erase(entity);
    } else if (const auto found = scheduled_.find(entity); found == scheduled_.end() || found->second.url != page->svg_url) {
      // The delay starts anew only when the URL changes; scheduling the same URL each frame keeps
      // its due time. The running count records the order of arrival for entries due at the same
      // moment.
      scheduled_.insert_or_assign(entity, ScheduledPage{page->svg_url, now + kScheduleDelayMs, scheduled_count_++});
    }
    kept.push_back(entity);
  }
  rebuild_wanted_urls();
  return kept;
}

// A URL is wanted while an entity asks for it or still displays it. This has to run after changes
// to either map, because drain throws away results for URLs outside the set.
void PageLoading::rebuild_wanted_urls() {
  wanted_urls_.clear();
  for (const auto& [entity, url] : current_urls_) wanted_urls_.insert(url);
  for (const auto& [entity, url] : displayed_urls_) wanted_urls_.insert(url);
}

void PageLoading::drain(std::vector<EntityId>& prepare_again, const std::function<bool(EntityId)>& has_placeholder) {
  std::vector<std::string> newly_loaded;
  // The list is emptied before its entries are handled. The clear is needed because a moved-from
  // vector is not promised to be empty.
  auto finished = std::move(*completed_);
  completed_->clear();
  for (auto& [url, page] : finished) {
    if (in_flight_ == url) in_flight_.reset();
    // Nobody waits for this page now. Erasing its Loading state lets the URL be scheduled afresh
    // if an entity asks for it later.
    if (!wanted_urls_.contains(url)) {
      page_states_.erase(url);
      continue;
    }
    if (page) {
      page_states_.insert_or_assign(url, Loaded{std::make_shared<const document::SvgDocument>(std::move(*page))});
      newly_loaded.push_back(url);
    } else {
      page_states_.insert_or_assign(url, Failed{std::string(kFailedMessage)});
    }
  }
  for (const std::string& url : newly_loaded) {
    const auto waiting = waiting_entities_.find(url);
    if (waiting == waiting_entities_.end()) continue;
    const std::vector<EntityId> entities = std::move(waiting->second);
    waiting_entities_.erase(waiting);
    for (const EntityId entity : entities) {
      // The entity may have changed its URL while it waited; only one that still wants this page
      // is marked as displaying it.
      if (const auto current = current_urls_.find(entity); current != current_urls_.end() && current->second == url) {
        displayed_urls_.insert_or_assign(entity, url);
        placeholders_dirty_ = placeholders_dirty_ || has_placeholder(entity);
      }
      // Pushed even when the URL has changed, so the caller prepares the entity again in either
      // case.
      prepare_again.push_back(entity);
    }
  }
  if (!newly_loaded.empty()) rebuild_wanted_urls();
}

// Does nothing for a URL with a known state or while another fetch runs. The state and the
// in-flight mark are set before the fetch starts, so they already hold if it finishes at once.
void PageLoading::request_page(const std::string& url) {
  if (page_states_.contains(url) || in_flight_) return;
  page_states_.emplace(url, Loading{});
  in_flight_ = url;
  start_fetch_(url, completed_);
}

void PageLoading::choose_next() {
  if (in_flight_) return;
  const double now = clock_.now_ms();
  // Drops entries that no longer match the entity's URL, and those whose URL got a state through
  // another entity: of two entities with the same URL, only the first to come up leads to a fetch.
  std::erase_if(scheduled_, [&](const auto& entry) {
    const auto current = current_urls_.find(entry.first);
    return current == current_urls_.end() || current->second != entry.second.url ||
           page_states_.contains(entry.second.url);
  });
  auto next = scheduled_.end();
  for (auto it = scheduled_.begin(); it != scheduled_.end(); ++it) {
    if (it->second.due_ms > now) continue;
    // The earliest due entry wins, and a tie goes to the one scheduled first. With due times 300,
    // 250 and 250 and orders 0, 1 and 2, the entry with order 1 is taken.
    if (next == scheduled_.end() || it->second.due_ms < next->second.due_ms ||
        (it->second.due_ms == next->second.due_ms && it->second.order < next->second.order)) {
      next = it;
    }
  }
  if (next == scheduled_.end()) return;
  // Copied because erasing the entry destroys the string it holds.
  const std::string url = next->second.url;
  scheduled_.erase(next);
  request_page(url);
}

// Records what the entity shows after the caller has tried to take its document. It must follow
// schedule, which sets the current URL; without one there is nothing to record.
void PageLoading::page_step(EntityId entity, bool has_placeholder, bool took_document) {
  const auto current = current_urls_.find(entity);
  if (current == current_urls_.end()) return;
  const std::string& url = current->second;
  if (is_loaded(state(url))) {
    displayed_urls_.insert_or_assign(entity, url);
    placeholders_dirty_ = placeholders_dirty_ || has_placeholder;
  }
  // This mark outlives the document's eviction and keeps schedule from fetching the same URL
  // again.
  if (took_document) taken_urls_.insert_or_assign(entity, url);
  if (const auto displayed = displayed_urls_.find(entity);
      displayed != displayed_urls_.end() && is_loaded(state(displayed->second))) {
    // Moves the URL to the back, so the list runs from least to most recently used without
    // duplicates.
    std::erase(recent_urls_, displayed->second);
    recent_urls_.push_back(displayed->second);
  }
  // The entity waits under its URL until drain finds the page loaded and hands it back for another
  // prepare.
  if (!is_loaded(state(url)) && !needs_no_document(entity, url)) {
    auto& waiting = waiting_entities_[url];
    if (std::ranges::find(waiting, entity) == waiting.end()) waiting.push_back(entity);
  }
}

// Undoes the taken mark when the caller gives up the content, so the page can be scheduled again.
void PageLoading::forget_taken(EntityId entity) {
  taken_urls_.erase(entity);
  displayed_urls_.erase(entity);
}

// Trims the states once more documents are loaded than are to be kept. A caller that has taken a
// document shares its ownership, so that copy lives on.
void PageLoading::evict() {
  const auto loaded = std::ranges::count_if(page_states_, [](const auto& entry) { return is_loaded(&entry.second); });
  if (static_cast<std::size_t>(loaded) <= kKeptDocuments) return;
  std::unordered_set<std::string> keep;
  // The fetch in flight uses one of the kept places, which leaves one fewer for recent pages.
  if (in_flight_) keep.insert(*in_flight_);
  for (auto it = recent_urls_.rbegin(); it != recent_urls_.rend() && keep.size() < kKeptDocuments; ++it) keep.insert(*it);
  std::erase_if(page_states_, [&](const auto& entry) {
    // Failed states go as well unless kept, which lets their URLs be scheduled again.
    return !std::holds_alternative<Loading>(entry.second) && !keep.contains(entry.first);
  });
  std::erase_if(recent_urls_, [&](const std::string& url) { return !page_states_.contains(url); });
}

bool PageLoading::has_pending_work() const { return !completed_->empty() || in_flight_ || !scheduled_.empty(); }

// Settled means that no work is left and every page is blank, failed, or built with its
// placeholder gone. A world without pages is settled too.
bool PageLoading::assets_settled(const VoskWorld& world,
                                 const std::function<bool(EntityId)>& has_placeholder) const {
  if (has_pending_work() || placeholders_dirty_) return false;
  bool settled = true;
  world.each<PdfPageSource>([&](EntityId entity, const PdfPageSource& page) {
    if (!settled || blank(page.svg_url)) return;
    // Shown: its content is built from this URL and its placeholder is gone.
    if (needs_no_document(entity, page.svg_url) && !has_placeholder(entity)) return;
    // A Loaded state is not enough here: the entity has yet to take the document or to lose its
    // placeholder.
    const PageState* found = state(page.svg_url);
    settled = found != nullptr && std::holds_alternative<Failed>(*found);
  });
  return settled;
}

const PageState* PageLoading::state(const std::string& url) const {
  const auto found = page_states_.find(url);
  return found == page_states_.end() ? nullptr : &found->second;
}

std::optional<std::string> PageLoading::displayed_url(EntityId entity) const {
  const auto found = displayed_urls_.find(entity);
  return found == displayed_urls_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::string> PageLoading::current_url(EntityId entity) const {
  const auto found = current_urls_.find(entity);
  return found == current_urls_.end() ? std::nullopt : std::optional(found->second);
}

}  // namespace varkel_plugin_pdf::loading
