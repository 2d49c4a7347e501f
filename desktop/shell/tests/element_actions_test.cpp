// The selection toolbar's actions on particular kinds: links, a copied link, PDF pages, a
// media file saved to disk and a flip card's setup.
#include <gtest/gtest.h>

#include <varkel_shell/update.hpp>

#include "drive.hpp"
#include "fake_dialogs.hpp"
#include "fake_session.hpp"
#include "task_lines.hpp"

namespace varkel_shell {
namespace {

using Lines = std::vector<std::string>;
using testing::lines;
using varkel_base::json::Json;

// The state behind one toolbar test: board B is open in the active tab, and both the session and
// the dialogs record what they are asked. The session's own active board stays unset, so the B in
// the expected links and saves comes from the tab.
struct Actions {
  varkel_base::clock::ManualClock clock{1'000.0};
  testing::FakeSession session;
  testing::FakeDialogs dialogs;
  App app = testing::restored_app({Tab{std::nullopt, "Home"}, Tab{"B", "B"}}, 1);

  // The base ends in a slash on purpose of the link test: the copied link must still have a single
  // slash before "board".
  Actions() { app.config.asset_base_url = "https://a/"; }
  Lines send(Message message) { return lines(testing::drive(app, std::move(message), UpdateContext{clock}, session, dialogs)); }
  // Puts one selected element straight into the app's state. The actions read their starting
  // values from its ui JSON, which the fake session does not change after an edit.
  void select(std::uint64_t id, std::string type, Json ui) {
    app.selection.current = SelectionState{{SelItem{id, std::move(type), {}, false, std::move(ui)}}, 0, 0, 10, 10};
  }
};

TEST(ElementActionsTest, LinksAreSetClearedAndCopied) {
  Actions t;
  t.select(7, "shape", Json::object());
  t.app.selection.link_editor_open = true;
  (void)t.send(Message::make<Tag::SelLinkInput>(Text{"  javascript:x "}));
  // A refused link must leave the editor open with its text, so the user can correct it.
  t.session.links_refused = true;
  (void)t.send(Message::make<Tag::SelLinkApply>());
  EXPECT_TRUE(t.app.selection.link_editor_open);
  t.session.links_refused = false;
  (void)t.send(Message::make<Tag::SelLinkInput>(Text{" https://x.org "}));
  (void)t.send(Message::make<Tag::SelLinkApply>());
  EXPECT_FALSE(t.app.selection.link_editor_open);
  t.app.selection.link_editor_open = true;
  (void)t.send(Message::make<Tag::SelLinkClear>());
  EXPECT_FALSE(t.app.selection.link_editor_open);
  EXPECT_TRUE(t.app.selection.link_input.empty());
  // All three attempts reach the session, the refused one included. The typed text arrives without
  // its outer blanks, and clearing is sent as an empty link.
  EXPECT_EQ(t.session.board_calls, (Lines{"link javascript:x", "link https://x.org", "link "}));

  EXPECT_EQ(t.send(Message::make<Tag::SelCopyLink>()), (Lines{"clipboard https://a/board/B?entity_id=7"}));
  // Tab 0 is Home, which has no board to link to, so nothing is copied.
  t.app.tabs.active = 0;
  EXPECT_TRUE(t.send(Message::make<Tag::SelCopyLink>()).empty());
}

TEST(ElementActionsTest, PagesStepWithinTheDocument) {
  Actions t;
  // Pages are counted from 0, so with five pages the last one is 4.
  const auto pdf_at = [&](int page) {
    t.select(3, "pdf", Json{{"pdf", {{"urlTemplate", "https://s/{n}/p{n}.svg"}, {"pageIndex", page}, {"pageCount", 5}}}});
  };
  pdf_at(0);
  (void)t.send(Message::make<Tag::SelPdfPage>(-1));
  pdf_at(4);
  (void)t.send(Message::make<Tag::SelPdfPage>(1));
  // Stepping back from page 0 and forward from page 4 would leave the document, so neither sends
  // an edit.
  EXPECT_TRUE(t.session.edits.empty());
  pdf_at(2);
  (void)t.send(Message::make<Tag::SelPdfPage>(1));
  // Page 2 plus one is 3, and every {n} in the template takes that same index.
  EXPECT_EQ(t.session.edits, (Lines{R"(pdf 3 {"pageIndex":3,"svgUrl":"https://s/3/p3.svg"})"}));
  (void)t.send(Message::make<Tag::SelPdfExplode>());
  EXPECT_EQ(t.session.tool_calls, Lines{"explode"});
}

TEST(ElementActionsTest, DownloadProposesABareNameAndSavesTheStoredFile) {
  Actions t;
  t.select(3, "pdf", Json{{"pdf", {{"docId", "d1"}, {"sourceName", "../a/b.pdf"}}}});
  // No answer is queued, so the dialog counts as cancelled: nothing is saved, but the question is
  // still recorded. That is the first of the two equal entries below.
  EXPECT_TRUE(t.send(Message::make<Tag::SelDownload>()).empty());
  t.dialogs.answers = {std::filesystem::path("/home/u/b.pdf")};
  EXPECT_EQ(t.send(Message::make<Tag::SelDownload>()),
            (Lines{"save B [boards/B/pdf/d1/original.pdf] [] to /home/u/b.pdf"}));
  // The slashes are taken out of the source name, turning "../a/b.pdf" into "..ab.pdf", so the
  // proposal cannot name another folder.
  EXPECT_EQ(t.dialogs.saves, (std::vector<std::pair<std::string, std::string>>{{"Сохранить", "..ab.pdf"},
                                                                                 {"Сохранить", "..ab.pdf"}}));

  t.dialogs.saves.clear();
  t.select(4, "file", Json{{"object_key", "k"}, {"fileName", "notes"}});
  (void)t.send(Message::make<Tag::SelDownload>());
  // Without an object key there is no stored file to fetch, so not even the dialog opens.
  t.select(5, "file", Json{{"fileName", "x"}});
  (void)t.send(Message::make<Tag::SelDownload>());
  EXPECT_EQ(t.dialogs.saves, (std::vector<std::pair<std::string, std::string>>{{"Сохранить", "notes"}}));
}

TEST(ElementActionsTest, FlipCardsTurnSwitchModeAndDropTheirPicture) {
  Actions t;
  t.select(9, "flip-card", Json{{"orientation", "horizontal"}, {"imageMode", "cover"}});
  (void)t.send(Message::make<Tag::SelFlipOrientation>());
  (void)t.send(Message::make<Tag::SelFlipImageMode>());
  (void)t.send(Message::make<Tag::SelFlipImageRemove>());
  // The same message on an element that is not a flip card must add no fourth edit.
  t.select(9, "shape", Json::object());
  (void)t.send(Message::make<Tag::SelFlipImageRemove>());
  EXPECT_EQ(t.session.edits, (Lines{R"(flip-card 9 {"orientation":"vertical"})", R"(flip-card 9 {"imageMode":"split"})",
                                    R"(flip-card 9 {"image":null})"}));
}

}  // namespace
}  // namespace varkel_shell
