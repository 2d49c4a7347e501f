/*
 * Opens the default audio device for float samples and ties the Qt sink to the source it pulls
 * from. An output comes back started but suspended, so nothing sounds before play(). Failures
 * return as an OutputError, which message() puts into words.
 */
#include <varkel_desktop_media/audio_output.hpp>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

namespace varkel_desktop_media {
namespace {

class QtAudioOutput final : public AudioOutput {
 public:
  QtAudioOutput(std::unique_ptr<QIODevice> source, std::unique_ptr<QAudioSink> sink)
      : source_(std::move(source)), sink_(std::move(sink)) {}
  // Stopped while the source still lives, since the sink reads from it.
  ~QtAudioOutput() override { sink_->stop(); }
  void play() override { sink_->resume(); }
  void pause() override { sink_->suspend(); }
  void set_volume(float volume) override { sink_->setVolume(volume); }
  // A source at its end is not enough: an active sink is still playing, and a suspended one is
  // paused, not finished.
  [[nodiscard]] bool played_out() const override {
    return source_->atEnd() && sink_->state() != QAudio::ActiveState && sink_->state() != QAudio::SuspendedState;
  }

 private:
  // Declared before the sink, so destroyed after it: the sink holds only a plain pointer to it.
  std::unique_ptr<QIODevice> source_;
  std::unique_ptr<QAudioSink> sink_;
};

}  // namespace

std::string message(const OutputError& error) {
  switch (error.kind) {
    case OutputError::Kind::NoDevice:
      return "no default audio output device";
    case OutputError::Kind::FloatRefused:
      return "the device " + error.device + " refuses float samples";
    case OutputError::Kind::NotStarted:
      return "the device would not start";
  }
  return "the device would not start";
}

std::expected<std::unique_ptr<AudioOutput>, OutputError> QtAudioOutputs::open(std::unique_ptr<QIODevice> source,
                                                                              PcmFormat format) {
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return std::unexpected(OutputError{OutputError::Kind::NoDevice, {}});
  QAudioFormat wanted;
  wanted.setSampleRate(format.rate);
  wanted.setChannelCount(format.channels);
  wanted.setSampleFormat(QAudioFormat::Float);
  // The sources deliver floats and nothing here converts them, so a device without that format is
  // refused.
  if (!device.isFormatSupported(wanted)) {
    return std::unexpected(OutputError{OutputError::Kind::FloatRefused, device.description().toStdString()});
  }
  auto sink = std::make_unique<QAudioSink>(device, wanted);
  // PcmSource opens itself and beep() opens its buffer; any other source is opened here, as the
  // sink needs it readable.
  if (!source->isOpen()) source->open(QIODevice::ReadOnly);
  sink->start(source.get());
  if (sink->error() != QAudio::NoError) return std::unexpected(OutputError{OutputError::Kind::NotStarted, {}});
  // Started and suspended at once, so that play() and pause() need only resume and suspend.
  sink->suspend();
  return std::make_unique<QtAudioOutput>(std::move(source), std::move(sink));
}

}  // namespace varkel_desktop_media
