#pragma once
// The animated spinner shown while something loads: the program's own GIF decoded once per
// process into frames cut to the drawn ring, each shown for its delay.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <QImage>
#include <QQuickImageProvider>

namespace varkel_desktop_qt::loading_spinner {

// A decoded full-canvas frame and how long it shows.
struct Frame {
  QImage image;
  std::int32_t delay_ms = 0;
};

struct LoadingSpinner {
  std::vector<QImage> frames;
  // For each frame, when it ends in milliseconds from the loop's start.
  std::vector<std::uint32_t> frame_ends;
  std::chrono::steady_clock::time_point started;
  // One loop in milliseconds, at least 1.
  std::uint32_t total = 1;

  // The frame to show `elapsed_ms` after the start.
  [[nodiscard]] std::size_t frame_at(std::uint64_t elapsed_ms) const;
  [[nodiscard]] std::size_t frame_now() const;
};

// A delay shorter than a frame of most screens is shown for 20 ms.
inline constexpr std::int32_t kShortestDelayMs = 20;

// The frames cut to the box of their content (pixels neither transparent nor near-white) with a
// margin; none when no pixel is content.
[[nodiscard]] std::optional<LoadingSpinner> from_frames(const std::vector<Frame>& frames);
// A GIF's frames as above; none when the bytes decode to no frame.
[[nodiscard]] std::optional<LoadingSpinner> decode(std::span<const std::uint8_t> gif);
// The program's spinner, built on first use; null when it cannot be used.
[[nodiscard]] const LoadingSpinner* spinner();

// The spinner's frames for the views: image://spinner/<n> is frame n (a null image past the
// last, or without a spinner), and image://spinner/now the frame of this moment.
class SpinnerProvider final : public QQuickImageProvider {
 public:
  SpinnerProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
  QImage requestImage(const QString& id, QSize* size, const QSize& requested) override;
};

}  // namespace varkel_desktop_qt::loading_spinner
