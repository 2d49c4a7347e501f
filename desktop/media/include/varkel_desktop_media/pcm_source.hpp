#pragma once
// The sample channel as a stream the sound output pulls from: it counts what it hands over,
// which is the video's audio clock, and says when the decoder is done and drained.
#include <atomic>
#include <cstdint>
#include <memory>

#include <QIODevice>

#include <varkel_desktop_media/ffmpeg_run.hpp>

namespace varkel_desktop_media {

struct PcmCounters {
  std::atomic<std::uint64_t> samples = 0;  // single channel values handed to the output
  std::atomic<bool> alive = true;          // the source may still deliver samples
};

class PcmSource final : public QIODevice {
 public:
  PcmSource(std::shared_ptr<ffmpeg_run::SampleChannel> channel, std::shared_ptr<PcmCounters> counters);
  ~PcmSource() override;
  [[nodiscard]] bool isSequential() const override { return true; }
  [[nodiscard]] bool atEnd() const override { return !counters_->alive.load(); }

 protected:
  // Never waits: the output may pull on the user-interface thread. What is queued, possibly
  // nothing; the end once the decoder is done and everything was taken.
  qint64 readData(char* data, qint64 max_size) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  std::shared_ptr<ffmpeg_run::SampleChannel> channel_;
  std::shared_ptr<PcmCounters> counters_;
};

}  // namespace varkel_desktop_media
