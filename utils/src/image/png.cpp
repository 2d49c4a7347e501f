#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "image/formats.hpp"

namespace varkel_utils::image::formats {
namespace {

struct PngImage {
  png_image png{};
  PngImage() { png.version = PNG_IMAGE_VERSION; }
  ~PngImage() { png_image_free(&png); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
};

// libpng sizes a chunk's buffer by the length the chunk declares before reading it: a few
// bytes declaring a 2 GiB chunk would be allocated for. Each declared length must lie within
// the bytes that are there.
bool lengths_within(Bytes bytes) {
  std::size_t at = 8;
  while (bytes.size() - at >= 12) {
    const std::uint32_t length = (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
                                 (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
    if (length > bytes.size() - at - 12) return false;
    if (std::memcmp(&bytes[at + 4], "IEND", 4) == 0) break;
    at += std::size_t{length} + 12;
  }
  return true;
}

// A stored picture read a row at a time into a smaller one: each stored pixel is added to the
// output pixel it falls in, and an output row is written once the rows it covers are in, so
// that nothing of the stored size is held but one row.
class BoxReducer {
 public:
  BoxReducer(Size stored, Size out)
      : stored_(stored), image_{out.width, out.height, std::vector<std::uint8_t>(std::size_t{out.width} * out.height * 4)},
        sums_(std::size_t{out.width} * 4), counts_(out.width) {}

  // One stored row of 4 × stored width bytes, in order from the top.
  void add_row(const std::uint8_t* row) {
    const std::uint32_t out_y = out_of(row_, stored_.height, image_.height);
    for (std::uint32_t x = 0; x < stored_.width; ++x) {
      const std::uint32_t out_x = out_of(x, stored_.width, image_.width);
      for (std::size_t c = 0; c < 4; ++c) sums_[std::size_t{out_x} * 4 + c] += row[std::size_t{x} * 4 + c];
      ++counts_[out_x];
    }
    ++row_;
    if (row_ == stored_.height || out_of(row_, stored_.height, image_.height) != out_y) flush(out_y);
  }

  [[nodiscard]] RgbaImage take() { return std::move(image_); }

 private:
  static std::uint32_t out_of(std::uint32_t at, std::uint32_t stored, std::uint32_t out) {
    return static_cast<std::uint32_t>(std::uint64_t{at} * out / stored);
  }

  void flush(std::uint32_t out_y) {
    std::uint8_t* target = image_.pixels.data() + std::size_t{out_y} * image_.width * 4;
    for (std::uint32_t x = 0; x < image_.width; ++x) {
      const std::uint64_t n = std::max<std::uint64_t>(counts_[x], 1);
      for (std::size_t c = 0; c < 4; ++c) {
        std::uint64_t& sum = sums_[std::size_t{x} * 4 + c];
        target[std::size_t{x} * 4 + c] = static_cast<std::uint8_t>((sum + n / 2) / n);
        sum = 0;
      }
      counts_[x] = 0;
    }
  }

  Size stored_;
  RgbaImage image_;
  std::vector<std::uint64_t> sums_;
  std::vector<std::uint64_t> counts_;
  std::uint32_t row_ = 0;
};

struct RowRead {
  png_structp png = nullptr;
  png_infop info = nullptr;
  char message[128] = {};
  RowRead() = default;
  RowRead(const RowRead&) = delete;
  RowRead& operator=(const RowRead&) = delete;
  ~RowRead() { png_destroy_read_struct(&png, &info, nullptr); }
};

struct Source {
  Bytes bytes;
  std::size_t at = 0;
};

void on_error(png_structp png, png_const_charp text) {
  auto* read = static_cast<RowRead*>(png_get_error_ptr(png));
  std::snprintf(read->message, sizeof read->message, "%s", text != nullptr ? text : "unknown error");
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void from_memory(png_structp png, png_bytep out, png_size_t wanted) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  if (wanted > source->bytes.size() - source->at) png_error(png, "the file ends early");
  std::memcpy(out, source->bytes.data() + source->at, wanted);
  source->at += wanted;
}

// libpng leaves an error by a long jump back here: everything with a destructor lives in the
// caller, so that no destructor is skipped.
bool read_header(RowRead& read, Source& source) {
  if (setjmp(png_jmpbuf(read.png)) != 0) return false;
  png_set_read_fn(read.png, &source, from_memory);
  png_read_info(read.png, read.info);
  return true;
}

// The read of 8-bit RGBA rows, once the header said they are not interlaced.
bool read_rows(RowRead& read, std::uint8_t* row, BoxReducer& reducer, std::uint32_t height) {
  if (setjmp(png_jmpbuf(read.png)) != 0) return false;
  for (std::uint32_t y = 0; y < height; ++y) {
    png_read_row(read.png, row, nullptr);
    reducer.add_row(row);
  }
  return true;
}

bool to_rgba8(RowRead& read) {
  if (setjmp(png_jmpbuf(read.png)) != 0) return false;
  png_set_expand(read.png);
  png_set_strip_16(read.png);
  png_set_gray_to_rgb(read.png);
  png_set_add_alpha(read.png, 0xff, PNG_FILLER_AFTER);
  png_set_alpha_mode(read.png, PNG_ALPHA_PNG, PNG_GAMMA_sRGB);
  png_read_update_info(read.png, read.info);
  return true;
}

// The picture decoded straight to a smaller size; nothing when it is interlaced, whose rows
// arrive in passes over the whole picture.
std::optional<Still> read_reduced(Bytes bytes, Size stored, Size out) {
  RowRead read;
  read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, on_error, on_warning);
  if (read.png == nullptr) return damaged("cannot start the PNG reader");
  read.info = png_create_info_struct(read.png);
  if (read.info == nullptr) return damaged("cannot start the PNG reader");
  Source source{bytes};
  if (!read_header(read, source)) return damaged(read.message);
  if (png_get_interlace_type(read.png, read.info) != PNG_INTERLACE_NONE) return std::nullopt;
  if (!to_rgba8(read)) return damaged(read.message);
  if (png_get_rowbytes(read.png, read.info) != std::size_t{stored.width} * 4) return damaged("unexpected PNG row size");
  std::vector<std::uint8_t> row(std::size_t{stored.width} * 4);
  BoxReducer reducer(stored, out);
  if (!read_rows(read, row.data(), reducer, stored.height)) return damaged(read.message);
  return reducer.take();
}

}  // namespace

Still read_png(Bytes bytes, const DecodeLimits& limits, SourceSize& source) {
  if (!lengths_within(bytes)) return damaged("a PNG chunk runs past the end of the file");
  PngImage reader;
  png_image& png = reader.png;
  if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) return damaged(png.message);
  const Size stored{png.width, png.height};
  source = {png.width, png.height};
  const Size out = decoded_size(stored, limits, false);
  if (out != stored) {
    // The header is refused as the whole picture would be, though it is never held whole.
    if (auto refused = check_size(stored.width, stored.height, limits); !refused) return std::unexpected(refused.error());
    if (auto reduced = read_reduced(bytes, stored, out)) return std::move(*reduced);
  }
  auto image = allocate(png.width, png.height, limits);
  if (!image) return image;
  png.format = PNG_FORMAT_RGBA;
  if (png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr) == 0) return damaged(png.message);
  return image;
}

}  // namespace varkel_utils::image::formats
