// The selection toolbar's actions on particular kinds: the link editor, a copied link to the
// element, a PDF's pages, a media file saved to disk and a flip card's setup.
#include <string>

#include <fmt/format.h>

#include <varkel_base/file.hpp>
#include <varkel_shell/share.hpp>

#include "arms.hpp"

namespace varkel_shell {

namespace {

using varkel_base::json::Json;

// Replaces each "{n}" with the page number: "p/{n}.svg" and page 3 give "p/3.svg". Other
// characters, including a lone brace, are copied as they are.
std::string replaced_page(std::string_view url_template, std::int32_t page) {
  std::string url;
  const std::string number = fmt::format("{}", page);
  for (std::size_t i = 0; i < url_template.size();) {
    if (url_template.substr(i).starts_with("{n}")) {
      url += number;
      i += 3;
    } else {
      url += url_template[i++];
    }
  }
  return url;
}

// Moves a PDF by a number of pages and sends the new index together with its matching image
// address, so that the two cannot disagree. Without a selection or an address template nothing is
// sent.
void step_page(App& app, BoardTasks& session, std::int32_t step) {
  if (!app.selection.current) return;
  const MediaInfo pdf = app.selection.current->media_info("pdf");
  if (pdf.url_template.empty()) return;
  // An unknown page count of 0 gives a last index of 0 instead of -1, which keeps the clamp's
  // bounds in order.
  const std::int64_t last = std::max<std::int64_t>(pdf.page_count - 1, 0);
  // The sum is made in 64 bits so that a large step cannot overflow. With 10 pages, index 9 and a
  // step of 1 it clamps back to 9, and the check below skips the update.
  const auto page = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{pdf.page_index} + step, 0, last));
  if (page == pdf.page_index) return;
  session.update_selection("pdf", app.selection.current->ids(),
                           Json{{"pageIndex", page}, {"svgUrl", replaced_page(pdf.url_template, page)}});
}

// Other users write the record's name: only a bare file name is proposed.
std::string proposed_name(std::string_view name) {
  const auto dot = name.rfind('.');
  // A dot counts as starting an extension only when it is not the first character and no slash or
  // backslash follows it: ".notes" and "a.b/c" have none, while "plan.v2.pdf" splits into
  // "plan.v2" and "pdf".
  const bool has_extension = dot != std::string_view::npos && dot > 0 && name.find_first_of("/\\", dot) == std::string_view::npos;
  if (has_extension) return varkel_base::file::suggested_file_name(name.substr(0, dot), name.substr(dot + 1), "file");
  std::string proposed = varkel_base::file::suggested_file_name(name, "", "file");
  // Needs the helper to return at least one character, even for an empty name, since pop_back on
  // an empty string is undefined.
  proposed.pop_back();
  return proposed;
}

// Requires a selected media kind and an active board, then offers a save dialog. The request is
// filled in before the dialog opens, so changing the selection or board meanwhile does not change
// which file is saved.
Task download(App& app) {
  if (!app.selection.current) return Task::none();
  const auto kind = app.selection.current->media_kind();
  const auto board = arms::active_board_info(app);
  if (!kind || !board) return Task::none();
  const MediaInfo media = app.selection.current->media_info(*kind);
  std::string key = media.object_key;
  if (*kind == "pdf") {
    // A PDF's own object_key is not used. When the source key is missing it is rebuilt from the
    // ids: board "b1" and document "d7" give "boards/b1/pdf/d7/original.pdf".
    key = media.source_object_key;
    if (key.empty() && !media.doc_id.empty()) key = fmt::format("boards/{}/pdf/{}/original.pdf", board->id, media.doc_id);
  }
  // Either a key or an address is enough; only when both are empty is there nothing to fetch.
  if (key.empty() && media.url.empty()) return Task::none();
  return Task::save_file("Сохранить", proposed_name(media.name),
                         [save = SaveStoredFile{app.config.api_base, app.sign_in.token, board->id, std::move(key), media.url, {},
                                                [] { return Message::make<Tag::Tick>(); }}](
                             std::optional<std::filesystem::path> path) mutable {
                           // A cancelled dialog arrives as an empty path and ends the action
                           // without a message.
                           if (!path) return Task::none();
                           save.destination = std::move(*path);
                           return Task::call(std::move(save));
                         });
}

// Checks the selection again for callers that pass an edit straight through, so no flip-card
// update is sent for other kinds.
void flip_card(App& app, BoardTasks& session, Json edit) {
  if (!app.selection.current || !app.selection.current->shows_flip_card()) return;
  session.update_selection("flip-card", app.selection.current->ids(), edit);
}

}  // namespace

namespace arms {

Task element_actions(App& app, const Message& message, BoardTasks& session) {
  switch (message.tag()) {
    case Tag::SelLinkInput:
      app.selection.link_input = message.get<Tag::SelLinkInput>().value;
      return Task::none();
    case Tag::SelLinkApply:
      // A refused address stays in the editor to be mended.
      return Task::board([url = std::string(trim_blanks(app.selection.link_input))](BoardSession& board) {
        // Acceptance is known only once the task runs on the board, so the editor is closed by a
        // second message rather than here.
        return board.set_selection_link(url) ? Task::emit(Message::make<Tag::SelLinkAccepted>()) : Task::none();
      });
    case Tag::SelLinkAccepted:
      app.selection.link_editor_open = false;
      return Task::none();
    case Tag::SelLinkClear:
      // Queued on the session, with its result ignored: clearing closes the editor at once instead
      // of waiting for acceptance.
      session.then(Task::on_board([](BoardSession& board) { (void)board.set_selection_link(""); }));
      app.selection.link_input.clear();
      app.selection.link_editor_open = false;
      return Task::none();
    case Tag::SelCopyLink: {
      const auto board = active_board_info(app);
      // With several elements selected, the link points at the first one only.
      if (!board || !app.selection.current || app.selection.current->items.empty()) return Task::none();
      return Task::clipboard_write(
          fmt::format("{}?entity_id={}", share_board_link(app.config.asset_base_url, board->id), app.selection.current->items.front().id));
    }
    case Tag::SelPdfPage:
      step_page(app, session, message.get<Tag::SelPdfPage>());
      return Task::none();
    case Tag::SelDownload:
      return download(app);
    case Tag::SelFlipOrientation:
      // Two-way switch in which any orientation other than "vertical" becomes "vertical", so an
      // unset one gets a definite value.
      if (app.selection.current)
        flip_card(app, session,
                  Json{{"orientation", app.selection.current->flip_card_ui().orientation == "vertical" ? "horizontal" : "vertical"}});
      return Task::none();
    case Tag::SelFlipImageMode:
      // Same pattern: "cover" becomes "split", and any other mode becomes "cover".
      if (app.selection.current)
        flip_card(app, session, Json{{"imageMode", app.selection.current->flip_card_ui().image_mode == "cover" ? "split" : "cover"}});
      return Task::none();
    case Tag::SelFlipImageRemove:
      // An explicit null is sent as the image's value, which differs from leaving the key out of
      // the edit.
      flip_card(app, session, Json{{"image", nullptr}});
      return Task::none();
    case Tag::SelFlipImagePick: {
      if (!app.selection.current || !app.selection.current->shows_flip_card()) return Task::none();
      // The cards selected now, whatever the selection is when the upload ends.
      auto ids = app.selection.current->ids();
      const std::string mode = app.selection.current->flip_card_ui().image_mode;
      return upload_file("flip-card", [ids = std::move(ids), mode](BoardSession& board, const std::filesystem::path& path) {
        board.start_flip_card_image_upload(ids, mode, path);
      });
    }
    case Tag::SelPdfExplode:
      session.explode_selected_pdf();
      return Task::none();
    default:
      misrouted(message);
      return Task::none();
  }
}

}  // namespace arms
}  // namespace varkel_shell
