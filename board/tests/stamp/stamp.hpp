#pragma once
// A kind made for the tests, in this one folder: a tool, the answer to its click action, a
// hit area and what an uploaded file becomes, all registered through its bundle entry, as every kind of the board registers its
// own. A board equipped with it by that one call knows everything of it.
#include <cstdint>
#include <string_view>

#include <varkel_editor/plugin_bundle.hpp>

namespace stamp {

inline constexpr std::string_view kTool = "stamp";
// Raised by the stamp tool's press.
inline constexpr std::string_view kStamped = "stamp_pressed";
// Raised by a press on the corner square; its answer adds the payload's "by" to the tally.
inline constexpr std::string_view kCount = "stamp_count";
// The hit area: the square of these screen pixels at the view's top-left corner.
inline constexpr float kCornerPx = 20.0f;

// World resource: what the answers added up.
struct Tally {
  std::int64_t count = 0;
};

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set);

}  // namespace stamp
