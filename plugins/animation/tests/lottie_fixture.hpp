#pragma once
// Small Lottie texts: a valid root around the layers or shapes a case is about.
#include <string>
#include <string_view>

namespace varkel_plugin_animation::lottie::fixture {

inline std::string root_with_layers(std::string_view layers) {
  return std::string(R"({"v":"5.7.0","fr":30,"ip":0,"op":60,"w":200,"h":100,"layers":[)") + std::string(layers) +
         "]}";
}

inline std::string shape_layer(std::string_view shapes) {
  return root_with_layers(std::string(R"({"ty":4,"ks":{},"shapes":[)") + std::string(shapes) + "]}");
}

inline std::string group_of(std::string_view items) { return shape_layer(std::string(R"({"ty":"gr","it":[)") + std::string(items) + "]}"); }

}  // namespace varkel_plugin_animation::lottie::fixture
