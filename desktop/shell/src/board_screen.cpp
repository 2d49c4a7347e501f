#include <varkel_shell/board_screen.hpp>

#include <algorithm>
#include <span>

#include <varkel_shell/text.hpp>
#include <varkel_shell/tools.hpp>

#include "arms.hpp"

namespace varkel_shell::board_screen {

namespace {

constexpr float kButton = 38.0F;
constexpr float kSpacing = 2.0F;
constexpr float kDivider = 3.0F;  // the divider and one more spacing
constexpr float kPanelPadding = 6.0F;
constexpr std::size_t kBrowserColumns = 6;
constexpr std::size_t kBadgeScalars = 40;

bool contains(std::span<const ToolChoice> list, std::string_view id) {
  return std::ranges::find(list, id, &ToolChoice::id) != list.end();
}

}  // namespace

std::string_view shown_title(const App& app) {
  const std::string_view title = app.active_tab < app.tabs.size() && app.tabs[app.active_tab].board_id
                                     ? std::string_view(app.tabs[app.active_tab].title)
                                     : std::string_view();
  return arms::trim_blanks(title).empty() ? kUntitled : title;
}

float title_box_width(const App& app) {
  const std::string_view shown = app.title_editing ? std::string_view(app.title_draft) : shown_title(app);
  const auto count = std::max<std::size_t>(text::scalar_count(shown), 1);
  return std::clamp(static_cast<float>(count) * 8.5F + 16.0F, 80.0F, 200.0F);
}

std::string_view tooltip(std::string_view tool) {
  for (const auto& entry : kToolBar)
    if (entry.id == tool) return entry.tooltip;
  for (const auto& choice : kDrawTools)
    if (choice.id == tool) return choice.label;
  return {};
}

bool tool_bar_active(std::string_view entry, std::string_view current_tool) {
  return entry == current_tool || (entry == "draw" && contains(kDrawTools, current_tool)) ||
         (entry == "cards" && contains(kCardTools, current_tool));
}

float tool_popup_anchor(std::string_view tool) {
  float y = kPanelPadding;
  float anchor = 0.0F;
  for (std::size_t i = 0; i < kToolBar.size(); ++i) {
    if (i > 0) y += kSpacing;
    if (kToolBar[i].id == tool) anchor = y + kButton / 2.0F;
    y += kButton;
    if (kToolBar[i].divider_after) y += kDivider;
  }
  return anchor;
}

float tool_popup_offset(std::string_view tool) {
  // The walk's end plus the bottom padding is the panel's height.
  float y = kPanelPadding + static_cast<float>(kToolBar.size()) * kButton +
            static_cast<float>(kToolBar.size() - 1) * kSpacing;
  for (const auto& entry : kToolBar)
    if (entry.divider_after) y += kDivider;
  return tool_popup_anchor(tool) - (y + kPanelPadding) / 2.0F;
}

Vec2 reaction_picker_place(Vec2 board_point, const Camera& camera, float screen_width, float screen_height) {
  const float sx = (board_point.x - camera.centre_x) * camera.zoom + camera.view_width * 0.5F;
  const float sy = (board_point.y - camera.centre_y) * camera.zoom + camera.view_height * 0.5F;
  return Vec2{std::clamp(sx - 20.0F, 8.0F, std::max(screen_width - 306.0F - 8.0F, 8.0F)),
              std::clamp(sy - 26.0F, 8.0F, std::max(screen_height - 52.0F - 8.0F, 8.0F))};
}

Vec2 upload_banner_place(float screen_width, float screen_height, float banner_width) {
  return Vec2{std::max(8.0F, (screen_width - banner_width) / 2.0F), std::max(8.0F, screen_height - 70.0F)};
}

std::vector<std::vector<std::size_t>> icon_browser_rows(const App& app) {
  std::vector<std::vector<std::size_t>> rows;
  for (const std::size_t index : tools::icon_matches(app)) {
    if (rows.empty() || rows.back().size() == kBrowserColumns) rows.emplace_back();
    rows.back().push_back(index);
  }
  return rows;
}

Badge cursor_badge(float text_width) {
  const float width = text_width + 22.0F;
  return Badge{width, std::min(width / 2.0F, 9.0F)};
}

std::string badge_name(std::string_view name) {
  if (text::scalar_count(name) <= kBadgeScalars) return std::string(name);
  // Cut at the 40th scalar's end: lead bytes start each scalar.
  std::size_t seen = 0;
  std::size_t end = 0;
  for (; end < name.size(); ++end) {
    if ((static_cast<unsigned char>(name[end]) & 0xC0) != 0x80 && seen++ == kBadgeScalars) break;
  }
  return std::string(name.substr(0, end)) + "…";
}

}  // namespace varkel_shell::board_screen
