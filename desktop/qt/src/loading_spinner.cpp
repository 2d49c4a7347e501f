/*
 * Decodes an animated GIF into frames cropped to one common square around what is drawn, and
 * serves them by number or by the current time. The bytes go through decode() to from_frames(),
 * which crops and builds the timetable; spinner() does this once per process and requestImage()
 * picks a frame from the result.
 */
#include <varkel_desktop_qt/loading_spinner.hpp>

#include <algorithm>
#include <limits>
#include <mutex>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>

namespace varkel_desktop_qt::loading_spinner {
namespace {

constexpr int kMinContentAlpha = 17;
constexpr int kNearWhite = 244;
constexpr int kMargin = 4;

// Starts inside out, so the first content pixel sets all four edges; max_x still at -1 means that
// no content was found.
struct Box {
  int min_x = std::numeric_limits<int>::max();
  int min_y = std::numeric_limits<int>::max();
  int max_x = -1;
  int max_y = -1;
};

// Widens the box by one frame's content pixels. The conversion fixes the byte order to red, green,
// blue, alpha, which the indexing below relies on. Nearly transparent and nearly white pixels
// count as background.
void grow(Box& box, const QImage& frame) {
  const QImage rgba = frame.convertToFormat(QImage::Format_RGBA8888);
  for (int y = 0; y < rgba.height(); ++y) {
    const uchar* row = rgba.constScanLine(y);
    for (int x = 0; x < rgba.width(); ++x) {
      const uchar* p = row + static_cast<std::ptrdiff_t>(x) * 4;
      const bool white = p[0] > kNearWhite && p[1] > kNearWhite && p[2] > kNearWhite;
      if (p[3] < kMinContentAlpha || white) continue;
      box.min_x = std::min(box.min_x, x);
      box.min_y = std::min(box.min_y, y);
      box.max_x = std::max(box.max_x, x);
      box.max_y = std::max(box.max_y, y);
    }
  }
}

}  // namespace

// frame_ends holds running sums, so the first end above the loop time names the frame. With ends
// 100 and 200, 100 ms gives frame 1 and 250 ms wraps to 50, frame 0.
std::size_t LoadingSpinner::frame_at(std::uint64_t elapsed_ms) const {
  const auto into_loop = elapsed_ms % std::max<std::uint32_t>(total, 1);
  const auto found = std::ranges::upper_bound(frame_ends, into_loop);
  return found == frame_ends.end() ? 0 : static_cast<std::size_t>(found - frame_ends.begin());
}

std::size_t LoadingSpinner::frame_now() const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  return frame_at(static_cast<std::uint64_t>(elapsed.count()));
}

// All frames share one box, measured over the whole animation; a box per frame would make the
// picture jump.
std::optional<LoadingSpinner> from_frames(const std::vector<Frame>& frames) {
  if (frames.empty()) return std::nullopt;
  Box box;
  int width = 0;
  int height = 0;
  for (const auto& frame : frames) {
    grow(box, frame.image);
    width = std::max(width, frame.image.width());
    height = std::max(height, frame.image.height());
  }
  if (box.max_x < 0) return std::nullopt;
  // The longer side decides the half size. Content from x 20 to 59 and y 30 to 49 gives half 19
  // and centre 39, 39, so the crop runs from 16 up to, not including, 63 both ways. Near an edge
  // the clamps below cut it shorter.
  const int half = std::max(box.max_x - box.min_x, box.max_y - box.min_y) / 2;
  const int cx = (box.min_x + box.max_x) / 2;
  const int cy = (box.min_y + box.max_y) / 2;
  const int left = std::max(cx - (half + kMargin), 0);
  const int top = std::max(cy - (half + kMargin), 0);
  const int right = std::min(width, cx + half + kMargin + 1);
  const int bottom = std::min(height, cy + half + kMargin + 1);
  LoadingSpinner spinner;
  std::uint32_t end = 0;
  for (const auto& frame : frames) {
    spinner.frames.push_back(frame.image.copy(left, top, right - left, bottom - top));
    // Raising short delays keeps the ends strictly rising if the minimum is positive, as the
    // search in frame_at() expects.
    end += static_cast<std::uint32_t>(std::max(frame.delay_ms, kShortestDelayMs));
    spinner.frame_ends.push_back(end);
  }
  spinner.total = std::max<std::uint32_t>(end, 1);
  spinner.started = std::chrono::steady_clock::now();
  return spinner;
}

std::optional<LoadingSpinner> decode(std::span<const std::uint8_t> gif) {
  if (gif.empty() || gif.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
  QBuffer buffer;
  // The bytes are wrapped, not copied, so the span must stay alive until this function returns.
  buffer.setData(QByteArray::fromRawData(reinterpret_cast<const char*>(gif.data()), static_cast<qsizetype>(gif.size())));
  if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
  QImageReader reader(&buffer, "gif");
  std::vector<Frame> frames;
  while (reader.canRead()) {
    // The delay belongs to the frame about to be read.
    const int delay = reader.nextImageDelay();
    QImage image = reader.read();
    // A frame that cannot be read ends the loop, and the ones before it are still used.
    if (image.isNull()) break;
    frames.push_back(Frame{std::move(image), delay});
  }
  return from_frames(frames);
}

// A failed load is remembered too: later calls return null without trying again.
const LoadingSpinner* spinner() {
  static std::once_flag once;
  static std::optional<LoadingSpinner> built;
  std::call_once(once, [] {
    QFile file(QStringLiteral(":/varkel/spinner.gif"));
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    built = decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
  });
  return built ? &*built : nullptr;
}

QImage SpinnerProvider::requestImage(const QString& id, QSize* size, const QSize& requested) {
  const auto* shown = spinner();
  // A view asking again for "now" makes its address new with a query, which names no frame.
  const QString frame = id.section(QLatin1Char('?'), 0, 0);
  QImage image;
  if (shown != nullptr) {
    bool number = frame == QStringLiteral("now");
    // toUInt clears number for text that is no number, so such an id gives a null image, as does
    // an index past the end.
    const auto index = number ? shown->frame_now() : static_cast<std::size_t>(frame.toUInt(&number));
    if (number && index < shown->frames.size()) image = shown->frames[index];
  }
  // The size reported is that of the cropped frame, before any scaling.
  if (size != nullptr) *size = image.size();
  if (!image.isNull() && requested.isValid()) image = image.scaled(requested, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image;
}

}  // namespace varkel_desktop_qt::loading_spinner
