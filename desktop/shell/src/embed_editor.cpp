/*
 * Handles the dialog that takes a link or iframe code and places it on the board as a card. The
 * optional app.embed_editor is both the open flag and the draft, so closing discards what was
 * typed. Submitting trims and parses the draft; success hands the card's data to the board's
 * iframe tool and closes the dialog, while failure keeps it open with a message.
 */
#include <chrono>
#include <cstdlib>

#include <varkel_base/json.hpp>
#include <varkel_base/log.hpp>
#include <varkel_utils/web/embed_input.hpp>

#include "arms.hpp"

namespace varkel_shell::arms {
namespace {

namespace embed_input = varkel_utils::web::embed_input;
using varkel_base::json::Json;

constexpr std::string_view kUnreadable = "Не удалось распознать ссылку или iframe-код";

// Returns a view into the caller's text, so that text must outlive the result.
std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}


embed_input::EmbedSettings settings(const App& app) {
  embed_input::EmbedSettings settings;
  // The default screenshot base stays in place unless the variable is set; a variable set to an
  // empty string still replaces it.
  if (const char* base = std::getenv("VARKEL_SITE_SCREENSHOT_URL")) settings.screenshot_base = base;
  std::string api = app.config.api_base;
  while (api.ends_with('/')) api.pop_back();
  settings.favicon_base = api + "/link/favicon?url=";
  return settings;
}

// Empty for a clock set before 1970, since a negative count would turn into a huge unsigned
// number.
std::optional<std::uint64_t> now_ns() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return std::nullopt;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

void submit(App& app, BoardTasks& session) {
  if (!app.embed_editor) return;
  // Views the draft inside the editor, so it must not be used after the reset at the end.
  const std::string_view text = trimmed(app.embed_editor->content);
  if (text.empty()) return;
  const auto meta = embed_input::parse(text, settings(app), now_ns());
  // The detailed reason goes to the debug log, and the user sees one general message. The draft
  // stays so that it can be corrected.
  if (!meta) {
    varkel_base::log::logger("varkel::update")->debug("iframe embed input rejected: {}", embed_input::message(meta.error()));
    app.embed_editor->error = std::string(kUnreadable);
    return;
  }
  const bool video = meta->kind == "video";
  // Every card is 480 wide; a video gets a height of 360, a 4:3 frame, and other kinds get 340.
  session.set_tool("iframe", Json{{"url", meta->url},
                                  {"embed_url", meta->embed_url},
                                  {"preview_url", meta->preview_url},
                                  {"preview_object_key", meta->preview_object_key},
                                  {"favicon_url", meta->favicon_url},
                                  {"title", meta->title},
                                  {"provider", meta->provider},
                                  {"kind", meta->kind},
                                  {"width", 480},
                                  {"height", video ? 360 : 340},
                                  {"spawn", true}});
  // The card is placed at once; the board's tool goes back to selecting without being told.
  app.tools.active_tool = Tool::Select;
  app.embed_editor.reset();
}

}  // namespace

Task embed_editor(App& app, const Message& message, BoardTasks& session) {
  switch (message.tag()) {
    case Tag::IframeEmbedOpen:
      app.screen.open_popup.reset();
      // Replaces any existing draft, so opening again starts from a fresh editor without old text
      // or error.
      app.embed_editor.emplace();
      break;
    case Tag::IframeEmbedClose:
      app.embed_editor.reset();
      break;
    case Tag::IframeEmbedEdit:
      // An edit that arrives after closing is ignored rather than reopening the dialog.
      if (app.embed_editor) app.embed_editor->content = message.get<Tag::IframeEmbedEdit>().text;
      break;
    case Tag::IframeEmbedSubmit:
      submit(app, session);
      break;
    default:
      misrouted(message);
      break;
  }
  return Task::none();
}

}  // namespace varkel_shell::arms
