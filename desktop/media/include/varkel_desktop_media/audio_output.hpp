#pragma once
// The sound output: a float stream pulled from a source on the default device. Players reach
// it through this interface, so tests run with a fake one and no sound card.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

class QIODevice;

namespace varkel_desktop_media {

struct PcmFormat {
  int rate = 44'100;
  int channels = 2;
};

// One opened output, created paused.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void set_volume(float volume) = 0;
  // Its source has ended and everything it gave was played.
  [[nodiscard]] virtual bool played_out() const = 0;
};

// Why no output opened.
struct OutputError {
  enum class Kind : std::uint8_t {
    NoDevice,      // there is no default output device
    FloatRefused,  // the device (named in `device`) refuses float samples
    NotStarted,    // the device would not start
  };
  Kind kind = Kind::NoDevice;
  std::string device;
  friend bool operator==(const OutputError&, const OutputError&) = default;
};

[[nodiscard]] std::string message(const OutputError& error);

class AudioOutputs {
 public:
  virtual ~AudioOutputs() = default;
  [[nodiscard]] virtual std::expected<std::unique_ptr<AudioOutput>, OutputError> open(
      std::unique_ptr<QIODevice> source, PcmFormat format) = 0;
};

// Qt Multimedia's sink on the default output device.
class QtAudioOutputs final : public AudioOutputs {
 public:
  [[nodiscard]] std::expected<std::unique_ptr<AudioOutput>, OutputError> open(std::unique_ptr<QIODevice> source,
                                                                              PcmFormat format) override;
};

}  // namespace varkel_desktop_media
