// The support form: what may be sent, the attachments, the report's fields and its outcome.
#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

#include <varkel_base/testing/captured_log.hpp>
#include <varkel_shell/update.hpp>

#include "drive.hpp"
#include "fake_dialogs.hpp"
#include "fake_session.hpp"
#include "task_lines.hpp"

namespace varkel_shell {
namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

// Holds the form on an open board: Home is tab 0 and b-plan, tab 1, is active. Messages go through
// testing::drive with the fake session and dialogs, and the tests read either the App afterwards
// or the task that comes back.
struct Support {
  varkel_base::clock::ManualClock clock{1'000.0};
  testing::FakeSession session;
  testing::FakeDialogs dialogs;
  App app = testing::restored_app({Tab{std::nullopt, "Home"}, Tab{"b-plan", "Plan"}}, 1);

  // The dialog has to exist before submit() can start anything. The base address is what board_url
  // is built from, and a zoom of 150 can be told apart from the 100 expected on Home.
  Support() {
    app.config.asset_base_url = "https://a/";
    app.support.dialog.emplace();
    session.zoom = 150;
  }
  Task task(Message message) { return testing::drive(app, std::move(message), UpdateContext{clock}, session, dialogs); }
  // The report a submit starts; none when it starts nothing.
  std::optional<SubmitSupportReport> submit() {
    // The task is only inspected, not run, so the form stays in its sending state until a test
    // delivers SupportReportSent itself. std::get throws if the task is something other than a
    // single Call.
    Task job = task(Message::make<Tag::SupportReportSubmit>());
    if (job.is_none()) return std::nullopt;
    return std::get<SubmitSupportReport>(std::get<task::Call>(job.value()).operation);
  }
};

TEST(SupportTest, OneTextIsEnoughAndASendRunsOnce) {
  Support t;
  // Both texts are still empty here, so there is nothing to send.
  EXPECT_FALSE(t.submit());
  (void)t.task(Message::make<Tag::SupportReportWhat>(Text{"   "}));
  (void)t.task(Message::make<Tag::SupportReportExpected>(Text{"  a chart  "}));
  const auto report = t.submit();
  ASSERT_TRUE(report);
  // The three spaces trim to nothing and do not count as a text; the other field alone carries the
  // report, without its outer spaces.
  EXPECT_EQ(report->what_did_you_do, "");
  EXPECT_EQ(report->expected, "a chart");
  EXPECT_EQ(t.app.support.expected, "  a chart  ") << "the form keeps what was typed";
  EXPECT_TRUE(t.app.support.dialog && t.app.support.dialog->sending);
  EXPECT_FALSE(t.submit()) << "while sending";
}

// Closed while sending, the dialog takes its sending state with it: opened again it sends, and
// the first report's answer is a banner that leaves the new dialog open.
TEST(SupportTest, ASendingStateEndsWithTheDialog) {
  Support t;
  (void)t.task(Message::make<Tag::SupportReportWhat>(Text{"x"}));
  ASSERT_TRUE(t.submit());
  (void)t.task(Message::make<Tag::SupportReportClose>());
  // Comparing with nullopt shows that the whole dialog is gone, not just its sending flag.
  EXPECT_EQ(t.app.support.dialog, std::nullopt);
  EXPECT_FALSE(t.submit()) << "a closed dialog sends nothing";

  (void)t.task(Message::make<Tag::SupportReportOpen>());
  EXPECT_EQ(t.app.support.dialog, SupportDialog{});
  (void)t.task(Message::make<Tag::SupportReportSent>(Done{}));
  // Equal to a fresh SupportDialog, so the late answer neither closed it nor marked it as sending.
  EXPECT_EQ(t.app.support.dialog, SupportDialog{});
  EXPECT_TRUE(t.app.support.message_ok);
  (void)t.task(Message::make<Tag::SupportReportWhat>(Text{"y"}));
  EXPECT_TRUE(t.submit()) << "the reopened dialog sends its own report";
}

TEST(SupportTest, AttachmentsStopAtFiveTakeNoRepeatAndNoOversizedFile) {
  Support t;
  // Picks s0 to s6. The first five, s0 to s4, fill the list and the last two are dropped.
  for (int i = 0; i < 7; ++i) t.dialogs.picked.push_back(fs::path("/shots") / ("s" + std::to_string(i) + ".png"));
  (void)t.task(Message::make<Tag::SupportReportAttach>());
  ASSERT_EQ(t.app.support.attachments.size(), 5u);
  EXPECT_EQ(t.app.support.attachments.back(), fs::path("/shots/s4.png"));
  EXPECT_EQ(t.dialogs.asked.back().first, "Приложить скриншот или видео");
  (void)t.task(Message::make<Tag::SupportReportRemoveAttachment>(std::size_t{4}));
  (void)t.task(Message::make<Tag::SupportReportRemoveAttachment>(std::size_t{9}));
  // Removing index 4 left s0 to s3, and index 9, past the end, removed nothing. Of these two picks
  // s0 is a repeat and is skipped, while the second is taken, which makes five again.
  t.dialogs.picked = {"/shots/s0.png", "/shots/./s1.png"};
  (void)t.task(Message::make<Tag::SupportReportAttach>());
  EXPECT_EQ(t.app.support.attachments.size(), 5u);
  EXPECT_EQ(t.app.support.attachments.back(), fs::path("/shots/./s1.png")) << "another path, component by component";

  // A file over 50 MiB is not attached, so the user sees at once that it will not go.
  (void)t.task(Message::make<Tag::SupportReportRemoveAttachment>(std::size_t{4}));
  // The process id keeps test runs going on at the same time from sharing one file.
  const auto big = fs::temp_directory_path() / ("varkel-support-" + std::to_string(::getpid()) + ".mp4");
  // resize_file needs an existing file, so an empty one is created and closed first. 50 << 20 is
  // 52,428,800 bytes, and one more is the smallest size over the limit.
  std::ofstream(big).close();
  fs::resize_file(big, (std::uintmax_t{50} << 20) + 1);
  // Must be in place before the attach, since the refusal is expected to show up as exactly one
  // line at warn level or above.
  const varkel_base::testing::CapturedLog log("varkel::update", spdlog::level::warn);
  t.dialogs.picked = {big};
  (void)t.task(Message::make<Tag::SupportReportAttach>());
  fs::remove(big);
  EXPECT_EQ(t.app.support.attachments.size(), 4u);
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(SupportTest, TheReportNamesTheBoardAndItsLinkOnlyAsAllowed) {
  Support t;
  (void)t.task(Message::make<Tag::SupportReportWhat>(Text{"x"}));
  auto report = t.submit();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->board_url, "https://a/board/b-plan");
  EXPECT_EQ(report->board_id, "b-plan");
  EXPECT_EQ(report->zoom, 150);

  Support off;
  (void)off.task(Message::make<Tag::SupportReportWhat>(Text{"x"}));
  (void)off.task(Message::make<Tag::SupportReportLinkToggle>());
  report = off.submit();
  // Switching the link off removes only the address. The board's id and title still go with the
  // report.
  EXPECT_FALSE(report->include_board_link);
  EXPECT_EQ(report->board_url, std::nullopt);
  EXPECT_EQ(report->board_id, "b-plan");
  EXPECT_EQ(report->board_title, "Plan");

  Support home;
  home.app.tabs.active = 0;
  (void)home.task(Message::make<Tag::SupportReportWhat>(Text{"x"}));
  report = home.submit();
  // The switch is still on, but Home has no board to link to, so address and id are both absent
  // and the zoom is 100 even though the session says 150.
  EXPECT_TRUE(report->include_board_link);
  EXPECT_EQ(report->board_url, std::nullopt);
  EXPECT_EQ(report->board_id, std::nullopt);
  EXPECT_EQ(report->zoom, 100);
}

TEST(SupportTest, AFailureKeepsTheInputAndASuccessEmptiesAndClosesTheForm) {
  Support t;
  (void)t.task(Message::make<Tag::SupportReportWhat>(Text{"x"}));
  // Set directly, past the picker and its checks, as only the fate of the list matters here.
  t.app.support.attachments = {"/a.png"};
  (void)t.task(Message::make<Tag::SupportReportLinkToggle>());
  (void)t.submit();
  (void)t.task(Message::make<Tag::SupportReportSent>(Done(std::unexpected("support report failed: HTTP 500"))));
  // The failure ends the sending state but leaves the dialog open with its text and attachment,
  // which is what lets the second submit below go out without typing again.
  EXPECT_FALSE(t.app.support.dialog && t.app.support.dialog->sending);
  EXPECT_EQ(t.app.support.message, "Не удалось отправить обращение: support report failed: HTTP 500");
  EXPECT_FALSE(t.app.support.message_ok) << "a failure's banner is not a success's";
  EXPECT_EQ(t.app.support.what, "x");
  EXPECT_EQ(t.app.support.attachments.size(), 1u);
  EXPECT_TRUE(t.app.support.dialog.has_value());

  (void)t.submit();
  (void)t.task(Message::make<Tag::SupportReportSent>(Done{}));
  // The same message without an error closes the dialog and empties the text and the attachments.
  EXPECT_FALSE(t.app.support.dialog.has_value());
  EXPECT_EQ(t.app.support.message, "Обращение отправлено. Мы получили описание проблемы и технический контекст.");
  EXPECT_TRUE(t.app.support.message_ok);
  EXPECT_EQ(t.app.support.what, "");
  EXPECT_TRUE(t.app.support.attachments.empty());
  EXPECT_FALSE(t.app.support.include_link) << "the link switch stays";
  (void)t.task(Message::make<Tag::SupportMessageDismiss>());
  EXPECT_EQ(t.app.support.message, std::nullopt);
}

}  // namespace
}  // namespace varkel_shell
