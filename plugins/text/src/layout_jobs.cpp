#include <varkel_plugin_text/layout_jobs.hpp>

#include <utility>

#include <varkel_base/workers.hpp>
#include <varkel_utils/net/local_tasks.hpp>
#include <varkel_utils/net/off_thread.hpp>

namespace varkel_plugin_text::layout_jobs {

namespace {

using varkel_utils::net::local_tasks::LocalTaskSet;

// Boxes of one batch at least: a box without text is laid out in a few microseconds, and a
// batch apiece would cost more in hand-overs than in layout.
constexpr std::size_t kLeastPerBatch = 16;

using Batch = std::vector<std::pair<std::uint64_t, Job>>;
using Laid = std::vector<std::pair<std::uint64_t, Done>>;

}  // namespace

// A task of the board's set, so that whoever drives the set until its tasks end waits for the
// layouts too; the set's end drops them.
boost::asio::awaitable<void> LayoutJobs::lay_out_batch(Batch batch, std::shared_ptr<const FontManager> fonts,
                                                       std::shared_ptr<const std::optional<emoji::EmojiGlyphMap>> emoji,
                                                       std::shared_ptr<Inbox> inbox) {
  // Named: GCC 12 destroys a temporary of a co_await expression twice.
  auto lay_out = [batch = std::move(batch), fonts, emoji]() mutable {
    Laid out;
    out.reserve(batch.size());
    const emoji::EmojiGlyphMap* names = *emoji ? &**emoji : nullptr;
    for (auto& [ticket, job] : batch) {
      const components::TextLayoutSignature signature = components::content_layout_signature(job.content);
      out.emplace_back(ticket, Done{job.entity, signature, system::lay_out_text_box(std::move(job.content), *fonts, names)});
    }
    return out;
  };
  Laid laid = co_await varkel_utils::net::off_thread::run(std::move(lay_out));
  for (auto& [ticket, done] : laid) {
    if (inbox->wanted.contains(ticket)) inbox->arrived.insert_or_assign(ticket, std::move(done));
  }
}

bool LayoutJobs::available() { return LocalTaskSet::current() != nullptr; }

void LayoutJobs::send(std::vector<Job> jobs, std::shared_ptr<const FontManager> fonts,
                      std::shared_ptr<const std::optional<emoji::EmojiGlyphMap>> emoji) {
  if (jobs.empty()) return;
  const std::size_t parts = varkel_base::workers::parts_for(jobs.size(), kLeastPerBatch);
  for (std::size_t part = 0; part < parts; ++part) {
    const auto [first, last] = varkel_base::workers::range_of(jobs.size(), parts, part);
    Batch batch;
    batch.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) {
      cancel(jobs[i].entity);
      const std::uint64_t ticket = next_++;
      order_.push_back({ticket, jobs[i].entity});
      latest_.insert_or_assign(jobs[i].entity, ticket);
      inbox_->wanted.insert(ticket);
      batch.emplace_back(ticket, std::move(jobs[i]));
    }
    varkel_utils::net::local_tasks::spawn_local_task(lay_out_batch(std::move(batch), fonts, emoji, inbox_));
  }
}

void LayoutJobs::cancel(EntityId entity) {
  const auto found = latest_.find(entity);
  if (found == latest_.end()) return;
  inbox_->wanted.erase(found->second);
  inbox_->arrived.erase(found->second);
  latest_.erase(found);
}

std::vector<Done> LayoutJobs::take_arrived() {
  std::vector<Done> out;
  while (!order_.empty()) {
    const Ticket front = order_.front();
    const bool wanted = inbox_->wanted.contains(front.number);
    const auto arrived = inbox_->arrived.find(front.number);
    if (wanted && arrived == inbox_->arrived.end()) break;
    order_.pop_front();
    if (!wanted) continue;
    out.push_back(std::move(arrived->second));
    inbox_->arrived.erase(arrived);
    inbox_->wanted.erase(front.number);
    latest_.erase(front.entity);
  }
  return out;
}

}  // namespace varkel_plugin_text::layout_jobs
