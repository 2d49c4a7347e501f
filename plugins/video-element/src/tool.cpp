/*
 * Turns JSON options into the state of a tool that places video cards, and that state into the
 * component record for a new card. apply_options fills the members one key at a time;
 * build_components reads them and adds the position it is given, so options show up only in
 * records built after they were applied.
 */
#include <varkel_plugin_video_element/tool.hpp>

#include <varkel_plugin_video_element/components.hpp>

namespace varkel_plugin_video_element::tool {

namespace option_readers = varkel_plugin_image_element::placing_tool::options;

// Options that are not an object change nothing, so values from an earlier call stand.
void VideoTool::apply_options(const Json& options) {
  if (!options.is_object()) return;
  option_readers::set_url(options, url_);
  option_readers::set_string(options, "poster_url", poster_url_);
  option_readers::set_string(options, "object_key", object_key_);
  option_readers::set_string(options, "poster_object_key", poster_object_key_);
  option_readers::set_string(options, "filename", filename_);
  option_readers::set_at_least(options, "duration", 0.0f, duration_);
  option_readers::set_at_least(options, "width", 1.0f, width_);
  option_readers::set_at_least(options, "height", 1.0f, height_);
  read_spawn(options);
}

// An unset url is written as an empty string, so the key is present either way.
std::vector<Json> VideoTool::build_components(float x, float y) const {
  using varkel_base::json::from_f32;
  return {Json{{"type", components::kVideoSourceType},
               {"url", url_.value_or("")},
               {"poster_url", poster_url_},
               {"object_key", object_key_},
               {"poster_object_key", poster_object_key_},
               {"filename", filename_},
               {"duration", from_f32(duration_)},
               {"width", from_f32(width_)},
               {"height", from_f32(height_)},
               {"x", from_f32(x)},
               {"y", from_f32(y)},
               {"zIndex", 1}}};
}

}  // namespace varkel_plugin_video_element::tool
