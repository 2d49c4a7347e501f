/*
 * Decodes a GIF from memory into one still picture or a list of full frames with their delays.
 * giflib pulls bytes through `read_from`, and `read_gif` walks the records in file order: a
 * graphics control extension sets up the image that follows it, and each image is painted over a
 * shared canvas. Before the next image is painted, the canvas is copied out and the earlier
 * frame's disposal is carried out. The frame still on the canvas at the end is handled after the
 * loop.
 */
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include <varkel_base/log.hpp>

#include "image/formats.hpp"

namespace varkel_utils::image::formats {
namespace {

// The cursor giflib gets back through `UserData`; `at` stays at or below the size of `bytes`, so
// the subtraction in `read_from` cannot wrap.
struct Reader {
  Bytes bytes;
  std::size_t at = 0;
};

// Hands over what is left when fewer bytes remain than wanted; giflib takes the short count as a
// failed read. A negative request counts as zero.
int read_from(GifFileType* gif, GifByteType* out, int wanted) {
  auto* reader = static_cast<Reader*>(gif->UserData);
  const std::size_t n = std::min(static_cast<std::size_t>(std::max(wanted, 0)), reader->bytes.size() - reader->at);
  std::memcpy(out, reader->bytes.data() + reader->at, n);
  reader->at += n;
  return static_cast<int>(n);
}

// Closes the GIF on every way out of `read_gif`, including the many early error returns.
struct GifFile {
  GifFileType* gif = nullptr;
  ~GifFile() {
    int error = 0;
    if (gif != nullptr) DGifCloseFile(gif, &error);
  }
};

std::unexpected<DecodeError> frames_error(int code) {
  const char* text = GifErrorString(code);
  return std::unexpected(DecodeError{DecodeError::Kind::GifFrames, text != nullptr ? text : "unknown error"});
}

// A delay under 20 ms is what writers put when they mean "as fast as you like"; it shows
// for 100 ms, as everywhere else such files are played.
std::uint32_t delay_ms(int centiseconds) {
  // A delay of 1 becomes 10 ms and so shows for 100 ms, 2 stays at 20 ms, and a negative one
  // counts as 0 and also gives 100 ms.
  const auto ms = static_cast<std::uint32_t>(std::max(centiseconds, 0)) * 10;
  return ms < 20 ? 100 : ms;
}

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
};

// Makes the rectangle's part of the canvas transparent again.
void clear(std::vector<std::uint8_t>& canvas, int canvas_width, int canvas_height, Rect r) {
  // A frame may reach past the canvas, so both edges are clamped: on a canvas 100 wide, left 90
  // and width 30 clear columns 90 to 99. A rectangle wholly outside gives equal edges and clears
  // nothing.
  const int x0 = std::clamp(r.left, 0, canvas_width), x1 = std::clamp(r.left + r.width, 0, canvas_width);
  const int y0 = std::clamp(r.top, 0, canvas_height), y1 = std::clamp(r.top + r.height, 0, canvas_height);
  for (int y = y0; y < y1; ++y) {
    std::fill_n(canvas.begin() + (static_cast<std::ptrdiff_t>(y) * canvas_width + x0) * 4, (x1 - x0) * 4, 0);
  }
}

}  // namespace

std::expected<DecodedImage, DecodeError> read_gif(Bytes bytes, const DecodeLimits& limits) {
  // giflib keeps the address of `reader`, so it must outlive `file`; declaring it first ensures
  // that.
  Reader reader{bytes};
  int error = 0;
  GifFile file{DGifOpen(&reader, read_from, &error)};
  if (file.gif == nullptr) {
    const char* text = GifErrorString(error);
    return std::unexpected(DecodeError{DecodeError::Kind::GifOpen, text != nullptr ? text : "unknown error"});
  }
  GifFileType* gif = file.gif;
  const int width = gif->SWidth;
  const int height = gif->SHeight;
  // Negative sides become 0, which `check_size` refuses, so width and height are positive from
  // here on.
  auto first = allocate(static_cast<std::uint64_t>(std::max(width, 0)), static_cast<std::uint64_t>(std::max(height, 0)), limits);
  if (!first) return std::unexpected(std::move(first.error()));
  // The canvas holds the newest frame; a frame is copied out only once another follows it,
  // so that a picture that stays still is never held twice.
  std::vector<std::uint8_t> canvas = std::move(first->pixels);
  // The canvas as it was before a frame that asks to be undone with `DISPOSE_PREVIOUS`.
  std::vector<std::uint8_t> saved;
  std::vector<RgbaImage> frames;
  // One entry is added after a frame's last row is in, so its size is the number of whole frames
  // read.
  std::vector<std::uint32_t> delays;
  const std::uint64_t frame_pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  // Applies to the next image and is set back to these defaults once that image is painted.
  GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  int disposal = DISPOSAL_UNSPECIFIED;  // of the frame on the canvas
  Rect last;
  bool over_budget = false;
  std::vector<GifPixelType> line;

  for (bool done = false; !done;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
      // Many writers leave the trailer off: frames that arrived whole are kept.
      if (!delays.empty() && gif->Error == D_GIF_ERR_READ_FAILED) break;
      return frames_error(gif->Error);
    }
    switch (record) {
      case EXTENSION_RECORD_TYPE: {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return frames_error(gif->Error);
        // The first byte of a block is its length and the data starts after it; a shorter block is
        // passed over, leaving the defaults in place.
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
          DGifExtensionToGCB(block[0], block + 1, &control);
        }
        // The remaining sub-blocks have to be read through to the null that ends them, or the next
        // record would be looked for in the middle of this extension.
        while (block != nullptr) {
          if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return frames_error(gif->Error);
        }
        break;
      }
      case IMAGE_DESC_RECORD_TYPE: {
        const std::size_t index = delays.size();
        // Reaching the frame limit is not an error: the frames read so far are returned.
        if (index == limits.max_frames) {
          done = true;
          break;
        }
        // Counts the frame about to be read, so the check comes before its pixels are decoded.
        // With 1,000,000 pixels a frame and a limit of 10,000,000, ten frames pass and the
        // eleventh stops the loop.
        if (index > 0 && (index + 1) * frame_pixels > limits.max_animation_pixels) {
          varkel_base::log::logger("varkel_utils::image")
              ->warn("image-element: GIF too large to animate ({}×{}×{} frames) — showing first frame", width, height,
                     index + 1);
          over_budget = true;
          done = true;
          break;
        }
        if (DGifGetImageDesc(gif) == GIF_ERROR) return frames_error(gif->Error);
        const GifImageDesc& desc = gif->Image;
        // A frame's own colour table wins over the one shared by the file.
        const ColorMapObject* colours = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
        if (colours == nullptr) return std::unexpected(DecodeError{DecodeError::Kind::GifFrames, "a frame has no colour table"});
        // The order matters: the earlier frame is copied out while still whole, then its disposal
        // changes the canvas, and after that the new frame's disposal and rectangle replace the
        // old ones.
        if (index > 0) {
          // Kept at the size drawn: the canvas is the only frame held at the file's size.
          frames.push_back(to_decoded_size(
              RgbaImage{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), canvas}, limits, true));
          if (disposal == DISPOSE_BACKGROUND) clear(canvas, width, height, last);
          if (disposal == DISPOSE_PREVIOUS && !saved.empty()) canvas = saved;
        }
        disposal = control.DisposalMode;
        // Taken before any row is painted, so that restoring it removes this frame entirely.
        if (disposal == DISPOSE_PREVIOUS) saved = canvas;
        last = {desc.Left, desc.Top, desc.Width, desc.Height};
        line.resize(static_cast<std::size_t>(std::max(desc.Width, 0)));
        // Interlaced rows arrive in four passes: every 8th from 0, every 8th from 4, every
        // 4th from 2, every 2nd from 1.
        constexpr int kStart[] = {0, 4, 2, 1};
        constexpr int kStep[] = {8, 8, 4, 2};
        // For a height of 10 the passes bring rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7
        // and 9.
        const int passes = desc.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
          const int start = desc.Interlace ? kStart[pass] : 0;
          const int step = desc.Interlace ? kStep[pass] : 1;
          for (int row = start; row < desc.Height; row += step) {
            if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return frames_error(gif->Error);
            const int y = desc.Top + row;
            // The row is skipped only after it was read, since the decoder hands rows over in
            // sequence.
            if (y < 0 || y >= height) continue;
            for (int column = 0; column < desc.Width; ++column) {
              const int x = desc.Left + column;
              const int index_of_colour = line[static_cast<std::size_t>(column)];
              // A skipped pixel keeps what earlier frames left on the canvas. Without a
              // transparent colour the control holds -1, which no index equals; an index past the
              // table has no colour to paint.
              if (x < 0 || x >= width || index_of_colour == control.TransparentColor ||
                  index_of_colour >= colours->ColorCount) {
                continue;
              }
              const GifColorType& c = colours->Colors[index_of_colour];
              std::uint8_t* out = &canvas[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4];
              out[0] = c.Red;
              out[1] = c.Green;
              out[2] = c.Blue;
              out[3] = 255;
            }
          }
        }
        delays.push_back(delay_ms(control.DelayTime));
        control = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        break;
      }
      case TERMINATE_RECORD_TYPE: done = true; break;
      default: break;
    }
  }
  if (delays.empty()) return std::unexpected(DecodeError{DecodeError::Kind::GifNoFrames, {}});
  const SourceSize source{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
  RgbaImage last_frame{source.width, source.height, std::move(canvas)};
  // If the second frame broke the budget, the first is still on the canvas and `frames` is empty;
  // if a later one did, the first was already copied out.
  if (over_budget) {
    return Static{frames.empty() ? to_decoded_size(std::move(last_frame), limits, false) : std::move(frames.front()), source};
  }
  // A lone frame is sized as a still picture, by halving, and its delay is dropped.
  if (delays.size() == 1) return Static{to_decoded_size(std::move(last_frame), limits, false), source};
  frames.push_back(to_decoded_size(std::move(last_frame), limits, true));
  return Animated{std::move(frames), std::move(delays), source};
}

}  // namespace varkel_utils::image::formats
