#pragma once
// Text boxes laid out on the kept worker threads. Each batch is laid out against a read-only
// copy of the font manager (its atlases shared, never changed once stored), and its layouts
// come back through the board's task set, to be applied on the board's thread in the order
// they were handed out, so that the children they spawn get the same ids from run to run.
// A box handed out again, or laid out in place meanwhile, makes its earlier layout stale.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include <varkel_core/entity.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/emoji.hpp>
#include <varkel_plugin_text/sync.hpp>
#include <varkel_plugin_text_element/font_manager.hpp>

namespace varkel_plugin_text::layout_jobs {

using components::TextBoxContent;
using varkel_core::entity::EntityId;
using varkel_plugin_text_element::font_manager::FontManager;

struct Job {
  EntityId entity;
  TextBoxContent content;
};

struct Done {
  EntityId entity;
  // Of the record handed out: applied only to a box that still holds it.
  components::TextLayoutSignature signature;
  // None when a font was missing from the copy the box was laid out with.
  std::optional<system::TextBoxLayout> layout;
};

class LayoutJobs {
 public:
  LayoutJobs() = default;
  LayoutJobs(const LayoutJobs&) = delete;
  LayoutJobs& operator=(const LayoutJobs&) = delete;

  // Whether jobs can come back here: only a board driven with a task set gets them back.
  [[nodiscard]] static bool available();

  // Hands the jobs to the workers, in batches; `fonts` and `emoji` are shared by them all.
  void send(std::vector<Job> jobs, std::shared_ptr<const FontManager> fonts,
            std::shared_ptr<const std::optional<emoji::EmojiGlyphMap>> emoji);
  // The box's layout on its way, if any, is stale.
  void cancel(EntityId entity);
  // The layouts that came back and are still wanted, in the order they were handed out, up
  // to the first one still on its way.
  [[nodiscard]] std::vector<Done> take_arrived();
  // Layouts handed out and not yet taken.
  [[nodiscard]] bool busy() const { return !inbox_->wanted.empty(); }

 private:
  // Touched on the board's thread only: the workers reach it through the task set.
  struct Inbox {
    std::unordered_set<std::uint64_t> wanted;
    std::unordered_map<std::uint64_t, Done> arrived;
  };
  struct Ticket {
    std::uint64_t number = 0;
    EntityId entity;
  };
  static boost::asio::awaitable<void> lay_out_batch(std::vector<std::pair<std::uint64_t, Job>> batch,
                                                    std::shared_ptr<const FontManager> fonts,
                                                    std::shared_ptr<const std::optional<emoji::EmojiGlyphMap>> emoji,
                                                    std::shared_ptr<Inbox> inbox);
  std::uint64_t next_ = 0;
  std::deque<Ticket> order_;
  std::unordered_map<EntityId, std::uint64_t> latest_;
  std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
};

}  // namespace varkel_plugin_text::layout_jobs
