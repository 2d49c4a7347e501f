#pragma once
// Which page documents the PDF render plugin fetches, and when: one fetch at a time, each
// page 150 ms after it is first seen, one load state per URL shared by every page showing it,
// the old document kept until the new one arrives, and at most eight documents kept by
// recent use. The render plugin runs these steps in its prepare, in the order declared.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_pdf/document/types.hpp>
#include <varkel_plugin_pdf/loader.hpp>

namespace varkel_plugin_pdf::loading {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

inline constexpr double kScheduleDelayMs = 150.0;
inline constexpr std::size_t kKeptDocuments = 8;
inline constexpr std::string_view kFailedMessage = "parse/load failed";

struct Loading {};
struct Loaded {
  std::shared_ptr<const document::SvgDocument> document;
};
struct Failed {
  std::string message;
};
using PageState = std::variant<Loading, Loaded, Failed>;

struct ScheduledPage {
  std::string url;
  double due_ms = 0;
  std::uint64_t order = 0;  // pages due at the same time are fetched in the order they were seen
};

// Starts the page task for the URL, which ends by appending to `completed`.
using StartFetch = std::function<void(std::string url, loader::Completed completed)>;

class PageLoading {
 public:
  PageLoading(const varkel_base::clock::Clock& clock, StartFetch start_fetch);

  // Counts still frames.
  void begin_frame(bool camera_changed);
  // Drops what is kept for entities that no longer exist.
  void forget_removed(const VoskWorld& world);
  // Records each page's URL and schedules those without a state; entities without a page
  // are forgotten. Returns the pages kept for the page step.
  std::vector<EntityId> schedule(const VoskWorld& world, std::span<const EntityId> entities);
  // Takes the finished fetches in; pages that waited for a document that arrived are
  // appended to `prepare_again`. A document that arrived, or failed, for a page with a
  // placeholder makes the placeholders dirty.
  void drain(std::vector<EntityId>& prepare_again, const std::function<bool(EntityId)>& has_placeholder);
  // Requests the earliest due page when nothing is in flight.
  void choose_next();
  // After the page's content was handled: `took_document` says that the page built its
  // content from its current URL's document, so that it needs no document any more.
  void page_step(EntityId entity, bool has_placeholder, bool took_document);
  // The page gave its content up: it shows nothing and loads its document again.
  void forget_taken(EntityId entity);
  // Drops documents beyond the eight most recently shown (and the one in flight).
  void evict();

  [[nodiscard]] bool has_pending_work() const;
  [[nodiscard]] bool placeholders_dirty() const { return placeholders_dirty_; }
  void clear_placeholders_dirty() { placeholders_dirty_ = false; }
  // Every page with a URL has its document shown or its failure known.
  [[nodiscard]] bool assets_settled(const VoskWorld& world,
                                    const std::function<bool(EntityId)>& has_placeholder) const;

  [[nodiscard]] const PageState* state(const std::string& url) const;
  [[nodiscard]] std::optional<std::string> displayed_url(EntityId entity) const;
  [[nodiscard]] std::optional<std::string> current_url(EntityId entity) const;
  [[nodiscard]] const std::optional<std::string>& in_flight() const { return in_flight_; }

 private:
  void request_page(const std::string& url);
  void rebuild_wanted_urls();
  [[nodiscard]] bool needs_no_document(EntityId entity, const std::string& url) const;

  const varkel_base::clock::Clock& clock_;
  StartFetch start_fetch_;
  std::unordered_map<std::string, PageState> page_states_;
  std::optional<std::string> in_flight_;
  loader::Completed completed_;
  std::unordered_map<EntityId, ScheduledPage> scheduled_;
  std::unordered_map<EntityId, std::string> current_urls_;
  std::unordered_map<EntityId, std::string> displayed_urls_;
  // The URL each page built its content from; such a page needs no document for it.
  std::unordered_map<EntityId, std::string> taken_urls_;
  std::unordered_map<std::string, std::vector<EntityId>> waiting_entities_;
  std::unordered_set<std::string> wanted_urls_;
  std::vector<std::string> recent_urls_;
  std::uint32_t quiet_frames_ = 0;
  std::uint64_t scheduled_count_ = 0;
  bool placeholders_dirty_ = false;
};

}  // namespace varkel_plugin_pdf::loading
