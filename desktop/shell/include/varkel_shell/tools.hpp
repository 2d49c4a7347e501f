#pragma once
// The board tools as the application keeps them: the options each tool is given, whether a
// popup covers the board's web views, and the icon picker's sets and their addresses.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_shell/app.hpp>

namespace varkel_shell::tools {

// The popups the tool bar opens, by key.
[[nodiscard]] bool is_popup_key(std::string_view name);
// The options of the tool from the stored settings: always an object, empty for a tool
// without options.
[[nodiscard]] varkel_base::json::Json tool_options(const App& app, std::string_view tool);
// A popup is open: the board's native web views are hidden meanwhile.
[[nodiscard]] bool ui_occluded(const App& app);

// The set's asset folder, and the atlas the board's icon tool draws it from.
[[nodiscard]] std::string_view set_folder(SvgSet set);
[[nodiscard]] std::string_view set_atlas(SvgSet set);
[[nodiscard]] IconSet& icon_set(App& app, SvgSet set);
[[nodiscard]] const IconSet& shown_set(const App& app);
// "{base}/assets/{folder}/manifest.json" and "{base}/assets/{folder}/{name}.svg", the name one
// encoded path segment.
[[nodiscard]] std::string manifest_url(const App& app, SvgSet set);
[[nodiscard]] std::string preview_url(const App& app, SvgSet set, std::string_view name);
// A manifest's names: none unless the text is a JSON array of strings.
[[nodiscard]] std::vector<std::string> manifest_names(std::string_view text);
// The positions of the shown set's names that contain the search text, letter case ignored,
// in manifest order.
[[nodiscard]] std::vector<std::size_t> icon_matches(const App& app);

}  // namespace varkel_shell::tools
