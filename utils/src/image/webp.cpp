/*
 * Decodes a WebP file into one RGBA image, taking the first frame of an animation. The header is
 * read first, so that allocate can apply the limits before pixel data is decoded; a still picture
 * is then decoded straight into the image, while an animation goes through libwebp's animation
 * decoder.
 */
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>

#include "image/formats.hpp"

namespace varkel_utils::image::formats {
namespace {

// Frees the decoder on every return path of read_webp, including the one where creating it failed
// and the pointer is null.
struct AnimDecoder {
  WebPAnimDecoder* decoder = nullptr;
  ~AnimDecoder() { WebPAnimDecoderDelete(decoder); }
};

}  // namespace

Still read_webp(Bytes bytes, const DecodeLimits& limits) {
  WebPBitstreamFeatures features{};
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) return damaged("not a readable WebP file");
  auto image = allocate(static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height), limits);
  if (!image) return image;
  const std::size_t stride = std::size_t{image->width} * 4;
  if (!features.has_animation) {
    if (WebPDecodeRGBAInto(bytes.data(), bytes.size(), image->pixels.data(), image->pixels.size(),
                           static_cast<int>(stride)) == nullptr) {
      return damaged("the WebP image data is damaged");
    }
    return image;
  }
  WebPAnimDecoderOptions options;
  if (WebPAnimDecoderOptionsInit(&options) == 0) return damaged("the WebP animation reader is unavailable");
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData data{bytes.data(), bytes.size()};
  AnimDecoder anim{WebPAnimDecoderNew(&data, &options)};
  if (anim.decoder == nullptr) return damaged("the WebP animation is damaged");
  WebPAnimInfo info{};
  // The copy below is sized by the image, so the decoder's canvas must have exactly the same
  // dimensions.
  if (WebPAnimDecoderGetInfo(anim.decoder, &info) == 0 || info.canvas_width != image->width ||
      info.canvas_height != image->height) {
    return damaged("the WebP animation's canvas disagrees with its header");
  }
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  if (WebPAnimDecoderGetNext(anim.decoder, &frame, &timestamp) == 0) return damaged("the WebP animation has no frame");
  // The frame buffer belongs to the decoder and goes away with it, so the pixels are copied out
  // before `anim` is destroyed.
  std::memcpy(image->pixels.data(), frame, image->pixels.size());
  return image;
}

}  // namespace varkel_utils::image::formats
