/*
 * Computes the board screen's layout and texts from the app's state and plain sizes, without
 * changing either. Title helpers choose and measure the shown title; the tool bar helpers walk the
 * same button sizes to line popups up with their buttons. The placing functions keep floating
 * panels inside the board and off the controls. The rest groups icon matches into rows and
 * shortens names for cursor badges.
 */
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
// A floating panel's margin inside the board, and its gap to a control.
constexpr float kBoardEdge = 8.0F;
constexpr float kControlGap = 4.0F;

bool contains(std::span<const ToolChoice> list, std::string_view id) {
  return std::ranges::find(list, id, &ToolChoice::id) != list.end();
}

// Strict comparisons: frames that only share an edge do not overlap, which lets keep_clear put a
// panel flush against a widened control.
bool overlap(const Frame& a, const Frame& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

// The view points into the tab's title, so it must not be kept past a change to the tabs. Without
// an active board, or with a blank title, the result is kUntitled.
std::string_view shown_title(const App& app) {
  const std::string_view title = app.tabs.active < app.tabs.open.size() && app.tabs.open[app.tabs.active].board_id
                                     ? std::string_view(app.tabs.open[app.tabs.active].title)
                                     : std::string_view();
  return arms::trim_blanks(title).empty() ? kUntitled : title;
}

float title_box_width(const App& app) {
  const std::string_view shown = app.screen.title_editing ? std::string_view(app.screen.title_draft) : shown_title(app);
  const auto count = std::max<std::size_t>(text::scalar_count(shown), 1);
  // Counted in scalars, not bytes, so Cyrillic text is not measured double. Ten scalars give 101;
  // seven give 75.5, raised to 80; twenty-two give 203, cut to 200.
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
  // The "draw" and "cards" entries stand for whole groups, so they light up for any tool of their
  // group.
  return entry == current_tool || (entry == "draw" && contains(kDrawTools, current_tool)) ||
         (entry == "cards" && contains(kCardTools, current_tool));
}

// The button's vertical centre, measured from the panel's top. The first button's is 6 + 19 = 25
// and the second's 65, or 68 with a divider between them. An unknown tool gives 0.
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
  // Measured from the panel's middle, so buttons in the upper half give negative values. Two
  // buttons without dividers make a panel 90 high, and their anchors 25 and 65 become -20 and 20.
  return tool_popup_anchor(tool) - (y + kPanelPadding) / 2.0F;
}

Vec2 reaction_picker_place(Vec2 board_point, const Camera& camera, float screen_width, float screen_height) {
  // Board to screen: the distance from the camera's centre is scaled, then moved to the view's
  // middle. A point 10 right of the centre at zoom 2 in a view 800 wide lands at 420.
  const float sx = (board_point.x - camera.centre_x) * camera.zoom + camera.view_width * 0.5F;
  const float sy = (board_point.y - camera.centre_y) * camera.zoom + camera.view_height * 0.5F;
  // The inner max keeps the upper bound from falling below 8 on a small screen, as clamp needs
  // ordered bounds.
  return Vec2{std::clamp(sx - 20.0F, 8.0F, std::max(screen_width - 306.0F - 8.0F, 8.0F)),
              std::clamp(sy - 26.0F, 8.0F, std::max(screen_height - 52.0F - 8.0F, 8.0F))};
}

Vec2 upload_banner_place(float screen_width, float screen_height, float banner_width) {
  // A screen of 1000 by 800 and a banner 300 wide give 350 and 730.
  return Vec2{std::max(8.0F, (screen_width - banner_width) / 2.0F), std::max(8.0F, screen_height - 70.0F)};
}

// Gives the nearest place to the wanted one, among those tried, where the panel touches no
// control. When none is clear, the wanted place is returned, moved inside the board, even if it
// covers a control.
Vec2 keep_clear(const Frame& wanted, Size board, std::span<const Frame> controls) {
  const auto inside = [&](Vec2 at) {
    // A panel too large for the board is pinned at the top left margin.
    return Vec2{std::clamp(at.x, kBoardEdge, std::max(board.width - kBoardEdge - wanted.width, kBoardEdge)),
                std::clamp(at.y, kBoardEdge, std::max(board.height - kBoardEdge - wanted.height, kBoardEdge))};
  };
  std::vector<Frame> kept;
  kept.reserve(controls.size());
  for (const Frame& control : controls)
    kept.push_back({control.x - kControlGap, control.y - kControlGap, control.width + 2.0F * kControlGap,
                    control.height + 2.0F * kControlGap});
  // The places beside each control's four sides, from the own place and then from each of those,
  // so that a panel steps round a control into the room beside another.
  std::vector<Vec2> places{inside({wanted.x, wanted.y})};
  std::size_t from = 0;
  // The first round starts from the own place, the second from the places the first added. One
  // control gives 1 + 4 + 16 = 21 places, two give 73, so the work grows with the square of the
  // controls.
  for (int step = 0; step < 2; ++step) {
    const std::size_t to = places.size();
    for (std::size_t i = from; i < to; ++i) {
      // Copied, not referenced, because the push_back calls below may move the vector's storage.
      const Vec2 at = places[i];
      for (const Frame& control : kept) {
        places.push_back(inside({control.x - wanted.width, at.y}));
        places.push_back(inside({control.x + control.width, at.y}));
        places.push_back(inside({at.x, control.y - wanted.height}));
        places.push_back(inside({at.x, control.y + control.height}));
      }
    }
    from = to;
  }
  // Needed for every place, since moving one inside the board can push it back over a control, and
  // a second control may lie there.
  const auto clear = [&](Vec2 at) {
    const Frame box{at.x, at.y, wanted.width, wanted.height};
    return std::none_of(kept.begin(), kept.end(), [&](const Frame& control) { return overlap(box, control); });
  };
  const auto distance = [&](Vec2 at) {
    return (at.x - wanted.x) * (at.x - wanted.x) + (at.y - wanted.y) * (at.y - wanted.y);
  };
  const Vec2* nearest = nullptr;
  for (const Vec2& at : places) {
    // On equal distances the earlier place wins. The pointer stays valid because places no longer
    // grows.
    if (clear(at) && (nearest == nullptr || distance(at) < distance(*nearest))) nearest = &at;
  }
  return nearest != nullptr ? *nearest : places.front();
}

std::vector<std::vector<std::size_t>> icon_browser_rows(const App& app) {
  std::vector<std::vector<std::size_t>> rows;
  for (const std::size_t index : tools::icon_matches(app)) {
    // A row is started only when an index needs it, so 14 matches give rows of 6, 6 and 2, and no
    // matches give no rows.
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
    // Continuation bytes (10xxxxxx) are passed over without counting. The loop stops on the 41st
    // scalar's first byte, so the cut never splits a character.
    if ((static_cast<unsigned char>(name[end]) & 0xC0) != 0x80 && seen++ == kBadgeScalars) break;
  }
  return std::string(name.substr(0, end)) + "…";
}

}  // namespace varkel_shell::board_screen
