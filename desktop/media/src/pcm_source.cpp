/*
 * Lets an audio sink pull decoded samples from a channel, counting them as they go. An empty
 * channel yields 0 bytes while the decoder is behind, and -1 once it is drained.
 */
#include <varkel_desktop_media/pcm_source.hpp>

#include <cstring>
#include <span>
#include <vector>

namespace varkel_desktop_media {

PcmSource::PcmSource(std::shared_ptr<ffmpeg_run::SampleChannel> channel, std::shared_ptr<PcmCounters> counters)
    : channel_(std::move(channel)), counters_(std::move(counters)) {
  open(QIODevice::ReadOnly);
}

// The decoder's next send fails: its worker ends.
PcmSource::~PcmSource() { channel_->close_receiver(); }

qint64 PcmSource::readData(char* data, qint64 max_size) {
  if (!counters_->alive.load()) return -1;
  std::vector<float> samples(static_cast<std::size_t>(max_size) / sizeof(float));
  const auto [n, drained] = channel_->try_receive_many(std::span<float>(samples));
  // Samples received along with the drained mark are still delivered; the next read returns -1.
  // The video player then stops using the sample count as its clock.
  if (drained) counters_->alive = false;
  counters_->samples += n;
  std::memcpy(data, samples.data(), n * sizeof(float));
  return n == 0 && drained ? -1 : static_cast<qint64>(n * sizeof(float));
}

}  // namespace varkel_desktop_media
