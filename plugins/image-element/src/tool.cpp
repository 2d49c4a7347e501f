/*
 * Holds the image tool's options and turns them, together with a position, into the component
 * record for a new image.
 */
#include <varkel_plugin_image_element/tool.hpp>

#include <varkel_plugin_image_element/components.hpp>

namespace varkel_plugin_image_element::tool {

// Options that are not an object are ignored whole. The sides are read with a lower bound of 1.
void ImageTool::apply_options(const Json& options) {
  if (!options.is_object()) return;
  placing_tool::options::set_url(options, url_);
  placing_tool::options::set_string(options, "object_key", object_key_);
  placing_tool::options::set_at_least(options, "width", 1.0f, width_);
  placing_tool::options::set_at_least(options, "height", 1.0f, height_);
  read_spawn(options);
}

std::vector<Json> ImageTool::build_components(float x, float y) const {
  using varkel_base::json::from_f32;
  // An unset url is written as an empty string, since the factory accepts an empty url but refuses
  // a record without one.
  return {Json{{"type", components::kImageSourceType},
               {"url", url_.value_or("")},
               {"object_key", object_key_},
               {"width", from_f32(width_)},
               {"height", from_f32(height_)},
               {"x", from_f32(x)},
               {"y", from_f32(y)},
               {"zIndex", 1}}};
}

}  // namespace varkel_plugin_image_element::tool
