#pragma once
// The board screen's geometry and choices as the views bind them: the title box, the tool bar
// and where a tool's popup opens, the reaction picker, the upload banners, the icon browser's
// rows and other people's cursor badges. The views compute nothing of their own.
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_shell/app.hpp>

namespace varkel_shell::board_screen {

inline constexpr std::string_view kUntitled = "Без названия";

// The active board's title as the top panel shows it: "Без названия" when blank or without a
// board.
[[nodiscard]] std::string_view shown_title(const App& app);
// The title box's width: the draft while editing, else the board's title ("Без названия" when
// blank), 8.5 per character (at least one) and 16 more, within 80 to 200.
[[nodiscard]] float title_box_width(const App& app);

struct ToolEntry {
  std::string_view id;
  std::string_view tooltip;
  bool divider_after = false;
};
inline constexpr std::array<ToolEntry, 14> kToolBar{{{"select", "Выделение", true},
                                                     {"text", "Текст", false},
                                                     {"line", "Линии", false},
                                                     {"shape", "Фигуры", false},
                                                     {"frame", "Фрейм", false},
                                                     {"layout", "Макет", false},
                                                     {"table", "Таблица", false},
                                                     {"svg", "Иконки", false},
                                                     {"media", "Медиа", true},
                                                     {"draw", "Рисование", false},
                                                     {"animation", "Анимация", false},
                                                     {"sticker", "Стикеры", false},
                                                     {"cards", "Карточки", false},
                                                     {"mindmap", "Интеллект-карта", false}}};
// The tools the "draw" and "cards" popups offer, in their order, with their labels.
struct ToolChoice {
  std::string_view id;
  std::string_view label;
};
inline constexpr std::array<ToolChoice, 4> kDrawTools{
    {{"pen", "Ручка"}, {"highlighter", "Маркер"}, {"freedraw", "Кисть"}, {"eraser", "Ластик"}}};
inline constexpr std::array<ToolChoice, 2> kCardTools{{{"task-card", "Задача"}, {"flip-card", "Flip-карточка"}}};
// The tooltip of a tool bar entry or a drawing tool; empty for any other id.
[[nodiscard]] std::string_view tooltip(std::string_view tool);
// The entry is lit for the current tool: its own, or a member of its group ("draw": the
// drawing tools, "cards": the card tools).
[[nodiscard]] bool tool_bar_active(std::string_view entry, std::string_view current_tool);
// The tool's button centre down the tool bar's panel; 0 for an id not on the bar.
[[nodiscard]] float tool_popup_anchor(std::string_view tool);
// The anchor's offset from the bar's middle: the popup's top padding is twice it when it is
// not negative, else its bottom padding is twice its opposite.
[[nodiscard]] float tool_popup_offset(std::string_view tool);

// Where the reaction picker opens for a board point, through the board's camera and view,
// kept inside the screen (W × H).
struct Camera {
  float centre_x = 0.0F;
  float centre_y = 0.0F;
  float zoom = 1.0F;
  float view_width = 0.0F;
  float view_height = 0.0F;
};
[[nodiscard]] Vec2 reaction_picker_place(Vec2 board_point, const Camera& camera, float screen_width,
                                         float screen_height);

inline constexpr float kProgressBannerWidth = 150.0F;
inline constexpr float kErrorBannerWidth = 360.0F;
// A banner of that width centred near the bottom of the screen.
[[nodiscard]] Vec2 upload_banner_place(float screen_width, float screen_height, float banner_width);

// Where a floating panel (a popup, the selection toolbar, the countdown) shows over the board:
// at its own place (`wanted`, with its size) when it lies there whole, 8 inside the board's
// edges, and clear of each of the board's controls by 4; otherwise at the nearest place that
// does, so that no control hides under it. With no such place, its own place moved inside.
[[nodiscard]] Vec2 keep_clear(const Frame& wanted, Size board, std::span<const Frame> controls);

// The shown set's matching names (their manifest positions) in rows of six.
[[nodiscard]] std::vector<std::vector<std::size_t>> icon_browser_rows(const App& app);

// Another user's cursor badge: its size for the name's text width, and the name as shown
// (plain text, cut after 40 characters with "…").
struct Badge {
  float width = 0.0F;
  float radius = 0.0F;
};
[[nodiscard]] Badge cursor_badge(float text_width);
[[nodiscard]] std::string badge_name(std::string_view name);

}  // namespace varkel_shell::board_screen
