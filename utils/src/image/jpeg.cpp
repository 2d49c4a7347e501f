/*
 * Decodes a JPEG in memory to RGBA at its stored size. The header is read first, so that
 * `allocate` can refuse the declared size before the pixels are decompressed into its buffer.
 * Damage that the library reports as a mere warning still gives a picture.
 */
#include <turbojpeg.h>

#include "image/formats.hpp"

namespace varkel_utils::image::formats {
namespace {

struct Decompressor {
  tjhandle handle = tjInitDecompress();
  ~Decompressor() {
    if (handle != nullptr) tjDestroy(handle);
  }
  // A copy would destroy the same handle twice.
  Decompressor() = default;
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
};

}  // namespace

Still read_jpeg(Bytes bytes, const DecodeLimits& limits) {
  Decompressor jpeg;
  // No handle exists to ask, so the library's general error text is used.
  if (jpeg.handle == nullptr) return damaged(tjGetErrorStr2(nullptr));
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colorspace = 0;
  auto* data = const_cast<unsigned char*>(bytes.data());
  const auto size = static_cast<unsigned long>(bytes.size());
  if (tjDecompressHeader3(jpeg.handle, data, size, &width, &height, &subsampling, &colorspace) != 0) {
    return damaged(tjGetErrorStr2(jpeg.handle));
  }
  auto image = allocate(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), limits);
  if (!image) return image;
  // A progressive file of endless scans would take minutes to read for nothing.
  if (tjDecompress2(jpeg.handle, data, size, image->pixels.data(), width, 0, height, TJPF_RGBA, TJFLAG_LIMITSCANS) != 0 &&
      tjGetErrorCode(jpeg.handle) != TJERR_WARNING) {
    return damaged(tjGetErrorStr2(jpeg.handle));
  }
  return image;
}

}  // namespace varkel_utils::image::formats
