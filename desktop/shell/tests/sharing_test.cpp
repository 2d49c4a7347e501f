// The share dialog's arms: what each message changes and asks of the service, answers taken
// only for the dialog's board and the search's newest text, and copies with their marks.
#include <gtest/gtest.h>

#include <varkel_base/testing/captured_log.hpp>
#include <varkel_shell/update.hpp>

#include "drive.hpp"
#include "fake_session.hpp"
#include "task_lines.hpp"

namespace varkel_shell {
namespace {

using Lines = std::vector<std::string>;
using testing::lines;
using varkel_base::json::Json;

// Each test gets its own app, clock and session. Sending a message changes the app and yields the
// task it started as readable lines; the requests themselves are not carried out, so a test plays
// the service by sending the answer messages itself.
struct Sharing {
  varkel_base::clock::ManualClock clock{1'000.0};
  testing::FakeSession session;
  App app = testing::restored_app({Tab{std::nullopt, "Home"}}, 0);

  // The base ends in a slash on purpose: the copied link and embed code are expected with a single
  // slash after the host.
  Sharing() { app.config.asset_base_url = "https://a/"; }
  Task task(Message message) { return testing::drive(app, std::move(message), UpdateContext{clock}, session); }
  Lines send(Message message) { return lines(task(std::move(message))); }
  // The message a call task answers with the result.
  template <class Operation, class Result>
  Message answer(Message message, Result result) {
    // The task is held in a local so that the operation inside it outlives the call to then. A
    // task of another kind makes std::get throw, which fails the test.
    Task job = task(std::move(message));
    return std::get<Operation>(std::get<task::Call>(job.value()).operation).then(std::move(result));
  }
};

// The board named here is the one the answer was asked for, which need not be the one whose dialog
// is open.
Message members_of(std::string board, Json list) {
  return Message::make<Tag::ShareMembersLoaded>(ShareJson{std::move(board), std::move(list)});
}

TEST(SharingTest, OpeningResetsTheDialogForTheBoardAndDropsAnotherBoardsAnswers) {
  Sharing t;
  // The dialog is filled with A's state first, so that anything left over after opening B would
  // show up in the checks below.
  t.app.sharing.dialog = ShareFields{};
  t.app.sharing.dialog->board_id = "A";
  t.app.sharing.dialog->is_owner = true;
  t.app.sharing.dialog->embed_token = "tok";
  t.app.sharing.dialog->search = "an";
  t.app.sharing.search_gen = 4;
  t.app.home.menus.board = ProjOpt{"A", "Plan"};
  // Opening asks for the members and the metadata, but not for the embed token; that waits until
  // the embed section is toggled.
  EXPECT_EQ(t.send(Message::make<Tag::ShareOpen>(Id{"B"})), (Lines{"members of B", "meta of B"}));
  ASSERT_TRUE(t.app.sharing.dialog);
  EXPECT_EQ(t.app.home.menus.board, std::nullopt);
  EXPECT_EQ(t.app.sharing.dialog->search, "");
  EXPECT_FALSE(t.app.sharing.dialog->is_owner);
  EXPECT_EQ(t.app.sharing.dialog->embed_token, std::nullopt);
  EXPECT_EQ(t.app.sharing.dialog->invite_role, ShareRole::Editor);
  // The search number survives the reset. Were it to start again from zero, a slow answer from the
  // earlier dialog could carry the same number as a new search and be taken for it.
  EXPECT_EQ(t.app.sharing.search_gen, 4u);

  // A's members, owner flag and token on their way when B's dialog opened.
  (void)t.send(members_of("A", Json::array({Json{{"user_id", "u-a"}}})));
  (void)t.send(Message::make<Tag::ShareMetaLoaded>(ShareJson{"A", Json{{"user_role", "owner"}}}));
  (void)t.send(Message::make<Tag::ShareEmbedLoaded>(ShareEmbed{"A", std::optional<std::string>("tok-a")}));
  // The answers for A arrive while B is shown. Taking them would list A's members under B, or show
  // owner controls and a token that belong to another board.
  EXPECT_TRUE(t.app.sharing.dialog->members.empty());
  EXPECT_FALSE(t.app.sharing.dialog->is_owner);
  EXPECT_EQ(t.app.sharing.dialog->embed_token, std::nullopt);
  (void)t.send(members_of("B", Json::array({Json{{"user_id", "u-b"}}})));
  // The same kind of message is accepted once it names the open board, so it is the board id that
  // decides.
  EXPECT_EQ(t.app.sharing.dialog->members.size(), 1u);
}

TEST(SharingTest, MetadataSetsAccessAndOwnershipAndAFailureSaysNothing) {
  Sharing t;
  (void)t.send(Message::make<Tag::ShareOpen>(Id{"B"}));
  (void)t.send(Message::make<Tag::ShareMetaLoaded>(ShareJson{"B", Json{{"link_access", "editor"}, {"user_role", "owner"}}}));
  EXPECT_EQ(t.app.sharing.dialog->link_access, ShareAccess::Editor);
  EXPECT_TRUE(t.app.sharing.dialog->is_owner);
  (void)t.send(Message::make<Tag::ShareMetaLoaded>(ShareJson{"B", Json{{"user_role", "viewer"}}}));
  // An answer replaces the earlier values instead of merging with them: without "link_access" the
  // access falls back to none, though it was editor a moment ago.
  EXPECT_EQ(t.app.sharing.dialog->link_access, ShareAccess::None);
  EXPECT_FALSE(t.app.sharing.dialog->is_owner);
  (void)t.send(Message::make<Tag::ShareOpen>(Id{"B"}));
  // The log capture has to exist before the failing answer is sent, or the final check would prove
  // nothing.
  const varkel_base::testing::CapturedLog log("varkel::update", spdlog::level::warn);
  (void)t.send(Message::make<Tag::ShareMetaLoaded>(ShareJson{"B", std::unexpected("board failed: HTTP 500")}));
  // After a failed load the freshly opened dialog keeps its defaults, the most restrictive view:
  // no link access and no ownership.
  EXPECT_EQ(t.app.sharing.dialog->link_access, ShareAccess::None);
  EXPECT_FALSE(t.app.sharing.dialog->is_owner);
  EXPECT_TRUE(log.lines().empty());
}

// Keystrokes are held back by numbering, not by cancelling timers. Typing raises the search number
// and starts a 300 ms timer carrying it; when the timer fires, the search runs if its number is
// still the newest. Answers carry the number too and pass the same comparison.
TEST(SharingTest, KeystrokesSearchOnceForTheNewestTextAndOlderAnswersAreDropped) {
  Sharing t;
  (void)t.send(Message::make<Tag::ShareOpen>(Id{"B"}));
  (void)t.send(members_of("B", Json::array({Json{{"user_id", "u-boris"}}})));
  Lines delays;
  for (const char* text : {"b", "bo", "bor"}) {
    for (auto& line : t.send(Message::make<Tag::ShareSearchInput>(Text{text}))) delays.push_back(line);
    // The strokes come closer together than the delay, so three timers are pending at once,
    // numbered 1, 2 and 3.
    t.clock.advance(100);
  }
  EXPECT_EQ(delays, (Lines{"after 300 ms ShareSearchRun", "after 300 ms ShareSearchRun", "after 300 ms ShareSearchRun"}));
  // Numbers 1 and 2 have been overtaken by 3, so their timers end without a request.
  EXPECT_EQ(t.send(Message::make<Tag::ShareSearchRun>(SearchGeneration{1})), Lines{});
  EXPECT_EQ(t.send(Message::make<Tag::ShareSearchRun>(SearchGeneration{2})), Lines{});
  // The answer is built from the real task but held back, so the test chooses when it arrives. It
  // mixes a present member, a new user and an entry without an id.
  const Message answer = t.answer<SearchUsers>(Message::make<Tag::ShareSearchRun>(SearchGeneration{3}),
                                               JsonResult(Json::array({Json{{"id", "u-boris"}}, Json{{"id", "u-bora"}},
                                                                      Json{{"username", "no id"}}})));
  // Running number 3 again still searches, so a run does not use up its number; the line also
  // shows that the text sent is the newest, "bor".
  EXPECT_EQ(t.send(Message::make<Tag::ShareSearchRun>(SearchGeneration{3})), Lines{"search users [bor]"});
  (void)t.send(answer);
  // A member is left out; one without an id stays (the view does not list it).
  EXPECT_EQ(t.app.sharing.dialog->results, (std::vector<Json>{Json{{"id", "u-bora"}}, Json{{"username", "no id"}}}));
  // The answer for "bo", slower than the one for "bor".
  (void)t.send(Message::make<Tag::ShareSearchResults>(SearchResults{2, Json::array({Json{{"id", "u-x"}}})}));
  // Number 2 is older than 3, so the two results from before stay and "u-x" is not shown.
  EXPECT_EQ(t.app.sharing.dialog->results.size(), 2u);
  // Text of spaces alone starts no timer and clears the results at once, instead of leaving users
  // listed for a text that is gone.
  EXPECT_EQ(t.send(Message::make<Tag::ShareSearchInput>(Text{"  "})), Lines{});
  EXPECT_TRUE(t.app.sharing.dialog->results.empty());
}

// Changes are shown before the service confirms them, and any answer for the open board, good or
// bad, triggers a reload. The dialog therefore needs no undo of its own: the loaded values
// overwrite what was assumed.
TEST(SharingTest, ChangesAreSentAndTheirAnswerReloadsWhatTheServiceHolds) {
  Sharing t;
  (void)t.send(Message::make<Tag::ShareOpen>(Id{"B"}));
  // The search state is set directly here, so no timers or search answers are needed to reach an
  // invite.
  t.app.sharing.dialog->search = "che";
  t.app.sharing.dialog->results = {Json{{"id", "u-chen"}}};
  (void)t.send(Message::make<Tag::ShareInviteRole>(ShareRole::Viewer));
  // The invite uses the role picked just before, not the default editor, and clears the search
  // text so the next one starts empty.
  EXPECT_EQ(t.send(Message::make<Tag::ShareInvite>(Id{"u-chen"})), Lines{"add u-chen as viewer to B"});
  EXPECT_TRUE(t.app.sharing.dialog->busy);
  EXPECT_EQ(t.app.sharing.dialog->search, "");
  // Changing a role is sent as another add of the same user with the new role. The busy flag set
  // by the invite does not hold this request back.
  EXPECT_EQ(t.send(Message::make<Tag::ShareSetRole>(MemberRole{"u-chen", ShareRole::Editor})),
            Lines{"add u-chen as editor to B"});
  EXPECT_EQ(t.send(Message::make<Tag::ShareRemove>(Id{"u-chen"})), Lines{"remove u-chen from B"});
  EXPECT_EQ(t.send(Message::make<Tag::ShareLinkAccess>(ShareAccess::Viewer)), Lines{"link access viewer of B"});
  // The new access is visible although no answer has come yet, which is why a refusal has to load
  // the metadata again.
  EXPECT_EQ(t.app.sharing.dialog->link_access, ShareAccess::Viewer);

  // Refused: the members and the metadata are loaded again, so the access shown is the service's.
  const varkel_base::testing::CapturedLog log("varkel::update", spdlog::level::warn);
  // The last field tells whether the embed token must be asked for as well; with false the reload
  // covers the members and the metadata.
  EXPECT_EQ(t.send(Message::make<Tag::ShareActionDone>(ShareDone{"B", std::unexpected("link access failed: HTTP 403"), false})),
            (Lines{"members of B", "meta of B"}));
  EXPECT_FALSE(t.app.sharing.dialog->busy);
  // The reason of the refusal goes to the log as a warning, prefixed with "share action".
  EXPECT_EQ(log.lines(), Lines{"share action: link access failed: HTTP 403"});

  // A refused revoke: the code still works, and is asked for again.
  t.app.sharing.dialog->embed_token = "tok";
  EXPECT_EQ(t.send(Message::make<Tag::ShareEmbedRevoke>()), Lines{"delete embed of B"});
  // The token vanishes as soon as the revoke is sent, so the dialog stops offering a code that is
  // about to end.
  EXPECT_EQ(t.app.sharing.dialog->embed_token, std::nullopt);
  // With the flag set, a third request fetches the token again, because the earlier step has
  // already removed it from the dialog.
  EXPECT_EQ(t.send(Message::make<Tag::ShareActionDone>(ShareDone{"B", std::unexpected("HTTP 500"), true})),
            (Lines{"members of B", "meta of B", "get embed of B"}));
  // Another board's answer, or one after the dialog closed, starts nothing.
  EXPECT_EQ(t.send(Message::make<Tag::ShareActionDone>(ShareDone{"A", {}, false})), Lines{});
  (void)t.send(Message::make<Tag::ShareClose>());
  EXPECT_EQ(t.send(Message::make<Tag::ShareActionDone>(ShareDone{"B", {}, false})), Lines{});
}

// Closing does not cancel a running request, so its answer can still arrive with no dialog to
// receive it. Handlers must check that a dialog exists before touching it.
TEST(SharingTest, ClosingEndsTheDialogsBusyStateAndItsRequestsAnswersChangeNothing) {
  Sharing t;
  (void)t.send(Message::make<Tag::ShareOpen>(Id{"B"}));
  (void)t.send(Message::make<Tag::ShareEmbedCreate>());
  ASSERT_TRUE(t.app.sharing.dialog->busy);
  (void)t.send(Message::make<Tag::ShareClose>());
  // The whole dialog state goes away, and the busy flag with it.
  EXPECT_EQ(t.app.sharing.dialog, std::nullopt);
  // The running request answers into no dialog, and opens none.
  (void)t.send(Message::make<Tag::ShareEmbedLoaded>(ShareEmbed{"B", std::optional<std::string>("tok")}));
  EXPECT_EQ(t.send(Message::make<Tag::ShareActionDone>(ShareDone{"B", {}, false})), Lines{});
  EXPECT_EQ(t.send(Message::make<Tag::ShareEmbedToggle>()), Lines{});
  EXPECT_EQ(t.app.sharing.dialog, std::nullopt);
  (void)t.send(Message::make<Tag::ShareOpen>(Id{"B"}));
  // The reopened dialog is for the same board, so the board check alone could not tell old state
  // from new; what counts is that the late token was dropped and not kept for later.
  EXPECT_FALSE(t.app.sharing.dialog->busy);
  EXPECT_EQ(t.app.sharing.dialog->embed_token, std::nullopt);
}

TEST(SharingTest, CopiesGoToTheClipboardWithTheirMarks) {
  Sharing t;
  (void)t.send(Message::make<Tag::ShareOpen>(Id{"B"}));
  // The copy and the timer that takes the mark away are started together.
  EXPECT_EQ(t.send(Message::make<Tag::ShareCopyLink>()), (Lines{"clipboard https://a/board/B", "after 1800 ms ShareCopiedReset"}));
  EXPECT_TRUE(t.app.sharing.dialog->link_copied);
  // With no token there is nothing to copy, so neither the clipboard nor the mark changes.
  EXPECT_EQ(t.send(Message::make<Tag::ShareCopyEmbed>()), Lines{});
  EXPECT_FALSE(t.app.sharing.dialog->embed_copied);
  t.app.sharing.dialog->embed_token = "tok";
  const Lines copied = t.send(Message::make<Tag::ShareCopyEmbed>());
  ASSERT_EQ(copied.size(), 2u);
  // The start of the snippet is enough here, since its full text is covered by the share model's
  // tests.
  EXPECT_TRUE(copied[0].starts_with(R"(clipboard <iframe src="https://a/embed/B?embed_token=tok")"));
  (void)t.send(Message::make<Tag::ShareCopiedReset>());
  // One reset message serves both marks, so copying the link and then the code leaves neither of
  // them behind.
  EXPECT_FALSE(t.app.sharing.dialog->link_copied || t.app.sharing.dialog->embed_copied);

  // The embed section asks for the token once, when opened without one.
  t.app.sharing.dialog->embed_token.reset();
  EXPECT_EQ(t.send(Message::make<Tag::ShareEmbedToggle>()), Lines{"get embed of B"});
  EXPECT_EQ(t.send(Message::make<Tag::ShareEmbedToggle>()), Lines{});
  EXPECT_EQ(t.send(Message::make<Tag::ShareEmbedCreate>()), Lines{"create embed of B"});
  // Creating keeps the dialog busy until the token arrives; the loaded answer ends that state
  // itself, without a separate done message.
  EXPECT_TRUE(t.app.sharing.dialog->busy);
  (void)t.send(Message::make<Tag::ShareEmbedLoaded>(ShareEmbed{"B", std::optional<std::string>("new")}));
  EXPECT_FALSE(t.app.sharing.dialog->busy);
  EXPECT_EQ(t.app.sharing.dialog->embed_token, "new");
}

}  // namespace
}  // namespace varkel_shell
