/*
 * Handles the tool messages: stores the chosen settings in App, opens and closes popups, and tells
 * the board session which tool to use and with what options. tool_options turns the stored
 * settings into a tool's JSON, and apply sends it for the active tool; placing a frame, table or
 * animation sends its own JSON instead. Helpers build icon URLs, read manifests and filter icons
 * for the svg popup. An upload runs as a chain of tasks, from the board to the file dialog and
 * back to the board with the chosen path.
 */
#include <varkel_shell/tools.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include <varkel_shell/text.hpp>
#include <varkel_shell/tool_popups.hpp>

#include "arms.hpp"

namespace varkel_shell {

namespace tools {

using varkel_base::json::Json;

namespace {

// A tool button whose name is not listed here closes the open popup instead of opening one.
constexpr std::array<std::string_view, 11> kPopupKeys{"select", "draw", "shape",     "line",  "sticker", "frame",
                                                      "table",  "animation", "media", "svg", "cards"};
// Their popups wait for a choice before the board's tool changes.
constexpr std::array<std::string_view, 7> kChoosingPopups{"draw", "frame", "table", "animation", "media", "svg", "cards"};

// Percentages divided in single precision, sent as the shortest decimal that reads back as
// that float (0.4, not the double nearest to it).
Json fraction(std::int32_t percent) {
  // Widening 0.4F directly would give 0.4000000059604645; printing it as "0.4" and parsing that
  // gives 0.4. std::stod follows the C locale, so that locale must use a dot as its decimal point.
  return Json(std::stod(fmt::format("{}", static_cast<float>(percent) / 100.0F)));
}

}  // namespace

bool is_popup_key(std::string_view name) { return std::ranges::find(kPopupKeys, name) != kPopupKeys.end(); }

// The name need not be the active tool's: send_sticker asks for "sticker" whatever is active. A
// tool without a branch here gets an empty object, so its options must be sent some other way.
Json tool_options(const App& app, std::string_view tool) {
  if (tool == "select")
    return Json{{"selectionMode", std::string(choice_name(tool_popups::kSelectModes, app.tools.select_mode))},
                {"authorUserId", ""},
                {"authorDisplayName", ""}};
  // The pen is always opaque here, while the highlighter's opacity comes from a stored percentage.
  if (tool == "pen") return Json{{"color", app.tools.pen_color}, {"thickness", app.tools.pen_thickness}, {"opacity", 1.0}};
  if (tool == "highlighter")
    return Json{{"color", app.tools.highlighter_color},
                {"thickness", app.tools.highlighter_thickness},
                {"opacity", fraction(app.tools.highlighter_opacity)}};
  if (tool == "freedraw")
    return Json{{"color", app.tools.freedraw_color},
                {"size", app.tools.freedraw_size},
                {"thinning", fraction(app.tools.freedraw_thinning)},
                {"smoothing", fraction(app.tools.freedraw_smoothing)}};
  if (tool == "shape") return Json{{"shapeType", std::string(choice_name(tool_popups::kShapeKinds, app.tools.shape_type))}};
  if (tool == "line")
    return Json{{"lineType", std::string(choice_name(tool_popups::kLineTypes, app.tools.line_type))}, {"arrow", app.tools.line_arrow}};
  if (tool == "sticker")
    return Json{{"color", app.tools.sticker_color}, {"authorUserId", ""}, {"authorDisplayName", ""}};
  if (tool == "flip-card") return Json{{"orientation", "vertical"}};
  return Json::object();
}

// Counts only the tool popup; open menus, flyouts and the presence list have fields of their own
// and do not matter here.
bool ui_occluded(const App& app) { return app.screen.open_popup.has_value(); }

// Has no slash at either end, because manifest_url and preview_url add them when they join the
// address.
std::string_view set_folder(SvgSet set) { return set == SvgSet::Emoji ? "emoji/smiles" : "svg"; }

std::string_view set_atlas(SvgSet set) {
  return set == SvgSet::Emoji ? "/assets/emoji/smiles/emoji.atlas" : "/assets/svg/icons.atlas";
}

IconSet& icon_set(App& app, SvgSet set) { return set == SvgSet::Emoji ? app.screen.icons.emoji_icons : app.screen.icons.svg_icons; }

const IconSet& shown_set(const App& app) { return app.screen.icons.emoji_tab ? app.screen.icons.emoji_icons : app.screen.icons.svg_icons; }

std::string manifest_url(const App& app, SvgSet set) {
  return app.config.asset_base_url + "/assets/" + std::string(set_folder(set)) + "/manifest.json";
}

// The name is encoded so that it stays one path segment: "a b" ends as "a%20b.svg", and a slash in
// a name does not start a new folder.
std::string preview_url(const App& app, SvgSet set, std::string_view name) {
  return app.config.asset_base_url + "/assets/" + std::string(set_folder(set)) + "/" + tool_popups::encode_segment(name) +
         ".svg";
}

// All or nothing: text that does not parse, a value that is not an array or a single element that
// is not a string gives an empty list, the same result as an empty manifest.
std::vector<std::string> manifest_names(std::string_view text) {
  const auto parsed = varkel_base::json::parse(text);
  if (!parsed || !parsed->is_array()) return {};
  std::vector<std::string> names;
  names.reserve(parsed->size());
  for (const auto& name : *parsed) {
    if (!name.is_string()) return {};
    names.push_back(name.get<std::string>());
  }
  return names;
}

// Returns positions in the shown set's lowered list, in that list's order, and not the names. They
// hold only for the set of the tab that was open when they were computed.
std::vector<std::size_t> icon_matches(const App& app) {
  const IconSet& set = shown_set(app);
  std::vector<std::size_t> shown;
  if (!set.manifest) return shown;
  // The query is lowered once and compared with names already in lower case, so case does not
  // matter. An empty query matches every icon.
  const std::string query = text::lower(app.screen.icons.query);
  for (std::size_t i = 0; i < set.lowered.size(); ++i) {
    if (query.empty() || set.lowered[i].find(query) != std::string::npos) shown.push_back(i);
  }
  return shown;
}

}  // namespace tools

namespace arms {

namespace {

using varkel_base::json::Json;

// The tool's name also selects its options, so the two sent to the board belong together.
void apply(const App& app, BoardTasks& session) {
  session.set_tool(std::string(name(app.tools.active_tool)), tools::tool_options(app, name(app.tools.active_tool)));
}


// The sticker tool with the stored colour, as a stack while stacking is on; the active tool
// shown stays as it was.
void send_sticker(const App& app, BoardTasks& session) {
  session.set_tool(app.tools.sticker_stack ? "sticker-stack" : "sticker", tools::tool_options(app, "sticker"));
}

// The choice a popup named, kept; a name of no choice is logged and changes nothing.
template <class E, std::size_t N>
void chosen(E& kept, const std::array<std::string_view, N>& names, std::string_view name) {
  if (const auto choice = choice_named<E>(names, name)) {
    kept = *choice;
  } else {
    update_log()->warn("no tool setting is named {}", name);
  }
}

// Numbers from messages pass through here before they are stored, so a setting stays within its
// slider's range whatever the message holds.
std::int32_t clamped(std::int32_t value, tool_popups::SliderRange range) {
  return tool_popups::slider_position(value, range);
}

Task jump_to_cursor(App& app, const std::string& user_id) {
  // The presence list closes at once, even if the jump then finds no cursor to go to.
  app.screen.presence_open = false;
  return Task::on_board([user_id](BoardSession& session) {
    if (!session.active_board()) return;
    // The cursor is looked up when the task runs, so the view goes to the user's position at that
    // time. A user without a cursor, or with coordinates that are not finite, leaves the view
    // where it is.
    const auto cursor = session.user_cursor(user_id);
    if (cursor && std::isfinite(cursor->x) && std::isfinite(cursor->y)) session.center_on(cursor->x, cursor->y);
  });
}

}  // namespace

Task fetch_manifest(App& app, SvgSet set) {
  IconSet& icons = tools::icon_set(app, set);
  // One request per set at a time, and none once an answer came.
  if (icons.manifest || icons.manifest_requested) return Task::none();
  // Nothing in this function clears the mark, so after a failed request the set is asked for again
  // only once the mark has been reset.
  icons.manifest_requested = true;
  return Task::call(FetchSvgManifest{set, tools::manifest_url(app, set), [](SvgManifest manifest) {
                                       return Message::make<Tag::SvgManifestLoaded>(std::move(manifest));
                                     }});
}

// Each step returns the next task, and an empty one ends the chain. The lambdas hold their own
// copies of kind, start and path because they run after this function has returned, and each board
// step is given its session anew instead of keeping a reference while the dialog is open.
Task upload_file(const std::string& kind, std::function<void(BoardSession&, const std::filesystem::path&)> start) {
  return Task::board([kind, start = std::move(start)](BoardSession& session) {
    auto dialog = session.upload_dialog(kind);
    // The board may offer no dialog for this kind, and then nothing opens.
    if (!dialog) return Task::none();
    return Task::open_file(std::move(dialog->title), std::move(dialog->filter),
                           [start](std::optional<std::filesystem::path> path) {
                             // No path came back from the dialog, so no upload is started.
                             if (!path) return Task::none();
                             return Task::on_board([start, path = std::move(*path)](BoardSession& session) {
                               start(session, path);
                             });
                           });
  });
}

// Leaves the active tool and its settings alone; CancelTool is the message that also goes back to
// Select.
void close_popups(App& app) {
  app.screen.open_popup.reset();
  app.screen.zoom_menu_open = false;
  app.screen.presence_open = false;
  app.screen.reaction_anchor.reset();
  app.screen.open_menu.reset();
  app.screen.open_flyout.reset();
  app.selection.menu.reset();
}

Task tools(App& app, const Message& message, BoardTasks& session) {
  switch (message.tag()) {
    case Tag::ToolButton: {
      const std::string name(message.get<Tag::ToolButton>().value);
      const auto tool = choice_named<Tool>(kTools, name);
      if (!tool) {
        update_log()->warn("no tool is named {}", name);
        return Task::none();
      }
      // Must be worked out before open_popup changes below: afterwards "svg" would already be the
      // open popup and its manifest would not be requested.
      const bool opens_icons = *tool == Tool::Svg && app.screen.open_popup != "svg";
      // Pressing the button of the popup that is open closes it, while another popup's button
      // switches to that one.
      if (tools::is_popup_key(name) && app.screen.open_popup != name) {
        app.screen.open_popup = name;
      } else {
        app.screen.open_popup.reset();
      }
      // Cards opens a popup without becoming the active tool, so the former tool stays selected.
      if (*tool != Tool::Cards) app.tools.active_tool = *tool;
      // For the choosing popups active_tool has already changed but the board keeps its old tool
      // until a choice arrives: "shape" is sent at once, while "table" waits for PlaceTable.
      if (std::ranges::find(tools::kChoosingPopups, name) == tools::kChoosingPopups.end()) apply(app, session);
      if (opens_icons) return fetch_manifest(app, app.screen.icons.emoji_tab ? SvgSet::Emoji : SvgSet::Icons);
      return Task::none();
    }
    case Tag::DrawToolPick: {
      const auto tool = choice_named<Tool>(kTools, message.get<Tag::DrawToolPick>().value);
      if (!tool) {
        update_log()->warn("no tool is named {}", message.get<Tag::DrawToolPick>().value);
        return Task::none();
      }
      app.tools.active_tool = *tool;
      apply(app, session);
      // The popup stays open after the pick, unlike those of PlaceFrame and PlaceTable, which
      // close.
      app.screen.open_popup = "draw";
      return Task::none();
    }
    case Tag::SetColor: {
      // A reference, so the assignment below changes the stored setting itself. Any active tool
      // other than the highlighter and freedraw changes the pen's colour.
      std::string& color = app.tools.active_tool == Tool::Highlighter ? app.tools.highlighter_color
                           : app.tools.active_tool == Tool::Freedraw  ? app.tools.freedraw_color
                                                                : app.tools.pen_color;
      color = message.get<Tag::SetColor>().value;
      apply(app, session);
      return Task::none();
    }
    case Tag::SetPenThickness:
      // This case and the others that break reach the apply after the switch. A setting case that
      // returned instead would store its value without telling the board.
      app.tools.pen_thickness = clamped(message.get<Tag::SetPenThickness>(), tool_popups::kPenThickness);
      break;
    case Tag::SetHlThickness:
      app.tools.highlighter_thickness = clamped(message.get<Tag::SetHlThickness>(), tool_popups::kHighlighterThickness);
      break;
    case Tag::SetHlOpacity:
      app.tools.highlighter_opacity = clamped(message.get<Tag::SetHlOpacity>(), tool_popups::kHighlighterOpacity);
      break;
    case Tag::SetFdSize:
      app.tools.freedraw_size = clamped(message.get<Tag::SetFdSize>(), tool_popups::kFreedrawSize);
      break;
    case Tag::SetFdThinning:
      app.tools.freedraw_thinning = clamped(message.get<Tag::SetFdThinning>(), tool_popups::kPercent);
      break;
    case Tag::SetFdSmoothing:
      app.tools.freedraw_smoothing = clamped(message.get<Tag::SetFdSmoothing>(), tool_popups::kPercent);
      break;
    case Tag::SetShapeType:
      chosen(app.tools.shape_type, tool_popups::kShapeKinds, message.get<Tag::SetShapeType>().value);
      break;
    case Tag::SetLineType: {
      const auto& pick = message.get<Tag::SetLineType>();
      chosen(app.tools.line_type, tool_popups::kLineTypes, pick.kind);
      app.tools.line_arrow = pick.arrow;
      break;
    }
    case Tag::SetSelectMode:
      chosen(app.tools.select_mode, tool_popups::kSelectModes, message.get<Tag::SetSelectMode>().value);
      break;
    case Tag::SetSticker:
      app.tools.sticker_color = message.get<Tag::SetSticker>().value;
      send_sticker(app, session);
      return Task::none();
    case Tag::ToggleStickerStack:
      app.tools.sticker_stack = !app.tools.sticker_stack;
      send_sticker(app, session);
      return Task::none();
    case Tag::PlaceFrame:
      app.tools.frame_size = std::string(message.get<Tag::PlaceFrame>().value);
      // The options are written out here because tool_options has no branch for a frame, and apply
      // would send an empty object. The same holds for the table and the animation below.
      session.set_tool("frame", Json{{"size", app.tools.frame_size}, {"spawn", true}, {"focus", true}});
      app.screen.open_popup.reset();
      return Task::none();
    case Tag::PlaceTable: {
      const auto& size = message.get<Tag::PlaceTable>();
      // The clamped values are stored first and then sent, so the board gets the same size that
      // the popup's state holds.
      app.tools.table_rows = clamped(size.rows, tool_popups::kTableSide);
      app.tools.table_cols = clamped(size.cols, tool_popups::kTableSide);
      session.set_tool("table", Json{{"rows", app.tools.table_rows}, {"cols", app.tools.table_cols}, {"spawn", true}});
      app.screen.open_popup.reset();
      return Task::none();
    }
    case Tag::TableGridHover: {
      const auto& size = message.get<Tag::TableGridHover>();
      // Hovering uses the same fields as placing, so the last size hovered is remembered, but it
      // returns without telling the board.
      app.tools.table_rows = clamped(size.rows, tool_popups::kTableSide);
      app.tools.table_cols = clamped(size.cols, tool_popups::kTableSide);
      return Task::none();
    }
    case Tag::PlaceAnimation:
      session.set_tool("animation", Json{{"filePath", std::string(message.get<Tag::PlaceAnimation>().value)}});
      app.screen.open_popup.reset();
      return Task::none();
    case Tag::PickMedia: {
      app.screen.open_popup.reset();
      // Copied into a string of its own because the upload's callback captures it and runs later.
      const std::string kind(message.get<Tag::PickMedia>().value);
      // The upload starts before the tool changes.
      session.then(upload_file(kind, [kind](BoardSession& board, const std::filesystem::path& path) {
        board.start_media_upload(kind, path);
      }));
      // The return to Select does not wait for the dialog, so it happens even if no file is
      // chosen.
      app.tools.active_tool = Tool::Select;
      apply(app, session);
      return Task::none();
    }
    case Tag::ClosePopups:
      close_popups(app);
      return Task::none();
    case Tag::CancelTool:
      // Closes only the tool popup and the reaction anchor; menus, flyouts and the presence list
      // stay as they are.
      app.screen.open_popup.reset();
      app.screen.reaction_anchor.reset();
      app.tools.active_tool = Tool::Select;
      apply(app, session);
      return Task::none();
    case Tag::JumpToUserCursor:
      return jump_to_cursor(app, message.get<Tag::JumpToUserCursor>().value);
    default:
      misrouted(message);
      // Returns so that a message which does not belong here cannot reach the apply below and
      // resend the tool.
      return Task::none();
  }
  // A setting of the active tool changed: the tool is given its options again.
  apply(app, session);
  return Task::none();
}

}  // namespace arms

}  // namespace varkel_shell
