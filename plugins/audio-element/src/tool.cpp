/*
 * Turns the tool's options into the component record of a new audio card, placed at the point it
 * is given.
 */
#include <varkel_plugin_audio_element/tool.hpp>

#include <varkel_plugin_audio_element/components.hpp>

namespace varkel_plugin_audio_element::tool {

namespace option_readers = varkel_plugin_image_element::placing_tool::options;

void AudioTool::apply_options(const Json& options) {
  // Anything but an object leaves the options as they were.
  if (!options.is_object()) return;
  option_readers::set_url(options, url_);
  option_readers::set_string(options, "object_key", object_key_);
  option_readers::set_string(options, "filename", filename_);
  // The lower bound keeps negative lengths out of new records: -2 is stored as 0.
  option_readers::set_at_least(options, "duration", 0.0f, duration_);
  read_spawn(options);
}

std::vector<Json> AudioTool::build_components(float x, float y) const {
  using varkel_base::json::from_f32;
  return {Json{{"type", components::kAudioSourceType},
               {"url", url_.value_or("")},
               {"object_key", object_key_},
               {"filename", filename_},
               {"duration", from_f32(duration_)},
               {"width", from_f32(components::kDefaultWidth)},
               {"height", from_f32(components::kDefaultHeight)},
               {"x", from_f32(x)},
               {"y", from_f32(y)},
               {"zIndex", 1}}};
}

}  // namespace varkel_plugin_audio_element::tool
