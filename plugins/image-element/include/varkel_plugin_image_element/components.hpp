#pragma once
// An image element: a picture drawn in a box centred on the entity's transform. Record-made
// images and the pictures composite cards give their children share ImageSource; the image
// plugin fetches, decodes and draws every entity that has one.
#include <string>
#include <string_view>

namespace varkel_plugin_image_element::components {

inline constexpr std::string_view kImageSourceType = "image.source";
inline constexpr std::string_view kImageEntityKind = "image";

struct ImageSource {
  std::string url;         // as stored; may be empty
  std::string object_key;  // the uploaded file's key; the board's URL for it wins over `url`
  std::string filename;
  float width = 0.0f;   // box size in world units before scaling; 0 or less: the picture's own
  float height = 0.0f;
  // The mask's radius in world units; at least half the smaller side draws a circle. Set only
  // by the composite kinds, never read from or written to the record.
  float corner_radius = 0.0f;
  // The picture keeps its aspect, fills the box and is cut to it, rather than stretched to
  // it. Set only by the composite kinds, like the radius.
  bool cover = false;
  friend bool operator==(const ImageSource&, const ImageSource&) = default;
};

// Loaded like any image, never drawn: a card's picture fetched before it is shown.
struct ImagePreloadOnly {
  friend bool operator==(ImagePreloadOnly, ImagePreloadOnly) = default;
};

}  // namespace varkel_plugin_image_element::components
