// The account side of the shell: the user's record and picture, the settings page's profile,
// picture and password, and sign-out.
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include <varkel_base/testing/paths.hpp>
#include <varkel_shell/avatar_file.hpp>
#include <varkel_shell/kit.hpp>
#include <varkel_shell/update.hpp>

#include "drive.hpp"
#include "fake_dialogs.hpp"
#include "fake_session.hpp"
#include "task_lines.hpp"

namespace varkel_shell {
namespace {

using Lines = std::vector<std::string>;
using varkel_base::clock::ManualClock;

// Has no picture address, so loading this record as it stands asks for no picture.
const UserInfo kAnn{"u1", "ann", "ann@x.org", "Ann", "Lee", std::nullopt};

// An app signed in as kAnn, with a fake session and fake dialogs that live as long as the fixture.
// What they record adds up over a test, so later checks on counts and lists include the earlier
// sends.
struct Account {
  explicit Account(std::vector<Tab> tabs = {{std::nullopt, "Home"}}, std::size_t active = 0)
      : app(testing::restored_app(std::move(tabs), active)) {
    app.sign_in.user = kAnn;
  }
  ManualClock clock{1'000.0};
  testing::FakeSession session;
  testing::FakeDialogs dialogs;
  App app;

  Task send(Message message) { return testing::drive(app, std::move(message), UpdateContext{clock}, session, dialogs); }
  // Shows the returned task as text lines. The tests then play the outside world by hand: after a
  // line such as "picture ..." they send the answering message, here UserAvatar, themselves.
  Lines lines(Message message) { return testing::lines(send(std::move(message))); }
};

// Four bytes per pixel: 72 * 72 * 4 = 20736 bytes, all of value 9, so a kept picture can be
// compared whole.
Image round() { return Image{72, 72, Bytes(72 * 72 * 4, 9)}; }

TEST(AccountTest, TheUserRecordNamesTheUserAndFetchesTheirPicture) {
  Account a;
  auto with_picture = kAnn;
  with_picture.profile_picture_url = "/media/ann.png";
  // A record with a picture address asks for that picture at once, and the id and display name are
  // handed to the session in the same step.
  EXPECT_EQ(a.lines(Message::make<Tag::MeLoaded>(with_picture)), Lines{"picture /media/ann.png"});
  EXPECT_EQ(a.session.user, (std::pair<std::string, std::string>{"u1", "ann"}));
  (void)a.send(Message::make<Tag::UserAvatar>(KeyedImage{"/media/ann.png", round()}));
  EXPECT_EQ(a.app.account.picture, round());
  // A failed download, no user, a user without a picture: the avatar shown stays.
  (void)a.send(Message::make<Tag::UserAvatar>(KeyedImage{"/media/ann.png", {}}));
  // Losing the user record clears the user but not the picture, which the last check of the test
  // still finds in place.
  EXPECT_TRUE(a.send(Message::make<Tag::MeLoaded>(std::nullopt)).is_none());
  EXPECT_EQ(a.app.sign_in.user, std::nullopt);
  EXPECT_TRUE(a.send(Message::make<Tag::MeLoaded>(kAnn)).is_none());
  EXPECT_EQ(a.app.account.picture, round());
}

// Opening the settings page fills the form from the user record, drops the message left from an
// earlier visit and closes the menu. Saving then reads the form, not the record.
TEST(AccountTest, ProfileSaveSendsTrimmedNamesAndRefetchesTheUser) {
  Account a;
  a.app.account.profile_message = "old";
  a.app.account.menu_open = true;
  (void)a.send(Message::make<Tag::AccountSettingsOpen>());
  EXPECT_EQ(name(a.app.home.section), "settings");
  EXPECT_FALSE(a.app.account.menu_open);
  EXPECT_EQ(a.app.account.profile_message, std::nullopt);
  EXPECT_EQ(a.app.account.profile_display_name, "ann");
  EXPECT_EQ(a.app.account.profile_first_name, "Ann");

  (void)a.send(Message::make<Tag::SetDisplay>(Text{"   "}));
  // A display name of spaces is empty once trimmed, so no request goes out and the saving flag is
  // not raised; otherwise the form would wait for an answer that never comes.
  EXPECT_TRUE(a.send(Message::make<Tag::ProfileSave>()).is_none());
  EXPECT_FALSE(a.app.account.profile_saving);
  (void)a.send(Message::make<Tag::SetDisplay>(Text{"  ann  "}));
  (void)a.send(Message::make<Tag::SetLast>(Text{" Lee-Smith "}));
  // The first name was not edited, so it goes out as the page filled it in, while the other two
  // lose their outer spaces.
  EXPECT_EQ(a.lines(Message::make<Tag::ProfileSave>()), Lines{"profile u1 [ann] [Ann] [Lee-Smith]"});
  EXPECT_TRUE(a.app.account.profile_saving);
  // A refused save shows the error text as it came and lowers the saving flag, so the user can try
  // again.
  EXPECT_TRUE(a.send(Message::make<Tag::ProfileSaved>(std::unexpected("profile patch failed: HTTP 409 Conflict"))).is_none());
  EXPECT_EQ(kit::account_text(a.app.account.profile_message), "profile patch failed: HTTP 409 Conflict");
  EXPECT_FALSE(a.app.account.profile_saving);
  // Success asks for the user record again instead of patching the local copy with the form's
  // values.
  EXPECT_EQ(a.lines(Message::make<Tag::ProfileSaved>(Done{})), Lines{"me"});
  EXPECT_EQ(kit::account_text(a.app.account.profile_message), "Сохранено");

  // The request names the user by id, u1 above, so without a user there is nothing to send.
  a.app.sign_in.user.reset();
  EXPECT_TRUE(a.send(Message::make<Tag::ProfileSave>()).is_none());
}

TEST(AccountTest, PasswordRulesCountCharactersNotBytes) {
  struct Case {
    std::string replacement;
    std::string confirmation;
    std::optional<std::string> message;
    Lines sent;
  };
  // The first row breaks both rules and gets the length message, so length is checked before the
  // match. The second has 6 characters in 12 bytes and is refused, which a byte count would let
  // through; the third has 8 characters and passes.
  const std::vector<Case> cases{
      {"abcdefg", "other", "Пароль не короче 8 символов", {}},
      {"пароль", "пароль", "Пароль не короче 8 символов", {}},
      {"парольпа", "парольпа", std::nullopt, {"password [] [парольпа]"}},
      {"abcdefgh", "abcdefgX", "Пароли не совпадают", {}},
  };
  for (const auto& c : cases) {
    // A new fixture for each row keeps the message and the saving flag of one row out of the next.
    Account a;
    (void)a.send(Message::make<Tag::PwNew>(Text{c.replacement}));
    (void)a.send(Message::make<Tag::PwConfirm>(Text{c.confirmation}));
    EXPECT_EQ(a.lines(Message::make<Tag::PasswordChange>()), c.sent) << c.replacement;
    EXPECT_EQ(kit::account_text(a.app.account.password_message), c.message) << c.replacement;
    // The flag goes up exactly when a request was sent, so a refused form stays usable.
    EXPECT_EQ(a.app.account.password_saving, !c.sent.empty()) << c.replacement;
  }
  Account a;
  // Passwords go out as typed, outer spaces included, unlike the names of the profile. The
  // trailing space counts too: "12345678 " has 9 characters.
  a.app.account.password_current = " old ";
  a.app.account.password_new = a.app.account.password_confirm = "12345678 ";
  EXPECT_EQ(a.lines(Message::make<Tag::PasswordChange>()), Lines{"password [ old ] [12345678 ]"});
  (void)a.send(Message::make<Tag::PasswordChanged>(std::unexpected("change password failed: HTTP 400 Bad Request")));
  EXPECT_EQ(kit::account_text(a.app.account.password_message), "change password failed: HTTP 400 Bad Request");
  // A refused change keeps what was typed; only success wipes the fields.
  EXPECT_EQ(a.app.account.password_current, " old ");
  (void)a.send(Message::make<Tag::PasswordChanged>(Done{}));
  EXPECT_EQ(kit::account_text(a.app.account.password_message), "Пароль изменён");
  // The joined text is empty only if all three fields are.
  EXPECT_EQ(a.app.account.password_current + a.app.account.password_new + a.app.account.password_confirm, "");
}

TEST(AccountTest, APictureIsChosenUploadedAndTheUserFetchedAgain) {
  Account a;
  // With no answer prepared the dialog counts as cancelled: it was asked, but nothing is uploaded.
  EXPECT_TRUE(a.send(Message::make<Tag::AvatarPick>()).is_none());
  ASSERT_EQ(a.dialogs.asked.size(), 1U);
  EXPECT_EQ(a.dialogs.asked[0].first, "Выберите изображение");
  EXPECT_EQ(a.dialogs.asked[0].second, (FileFilter{"Изображения", {"jpg", "jpeg", "png", "gif"}}));
  a.dialogs.answers = {"/p/photo.JPG"};
  EXPECT_EQ(a.lines(Message::make<Tag::AvatarPick>()), Lines{"upload /p/photo.JPG"});
  (void)a.send(Message::make<Tag::AvatarUploaded>(std::unexpected("Файл больше 5 МБ")));
  // Upload errors share the message slot of the profile save, so the newer of the two is what the
  // page shows.
  EXPECT_EQ(kit::account_text(a.app.account.profile_message), "Файл больше 5 МБ");
  // An empty optional is still a success, one without a value in it, so the user record is fetched
  // again all the same.
  EXPECT_EQ(a.lines(Message::make<Tag::AvatarUploaded>(std::optional<std::string>{})), Lines{"me"});
  a.app.sign_in.user.reset();
  EXPECT_TRUE(a.send(Message::make<Tag::AvatarPick>()).is_none());
  // Three picks but two dialogs: without a user the file is not even asked for.
  EXPECT_EQ(a.dialogs.asked.size(), 2U);
}

TEST(AccountTest, APictureFileIsKnownByItsBytesAndItsSize) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // files.
  const auto dir = std::filesystem::path(::testing::TempDir()) / ("varkel_account_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const varkel_base::testing::RemovedAtEnd removed{dir};
  const auto write = [&](const std::string& name, std::string_view bytes) {
    // The unnamed stream closes at the end of this statement, so the bytes are on disk before the
    // path is returned. Binary mode keeps the line ends inside the PNG signature unchanged.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  };
  // The length is given because the header holds a zero byte, where a plain C string would end
  // after four bytes. The same goes for the webp header below.
  const std::string_view jpeg("\xff\xd8\xff\xe0\x00\x10JFIF", 10);
  const auto photo = read_avatar_file(write("photo.JPG", jpeg));
  ASSERT_TRUE(photo.has_value());
  EXPECT_EQ(photo->file_name, "photo.JPG");
  EXPECT_EQ(photo->content_type, "image/jpeg");
  EXPECT_EQ(photo->bytes.size(), jpeg.size());
  const std::string_view webp("RIFF\x24\x00\x00\x00WEBPVP8 ", 16);
  EXPECT_EQ(read_avatar_file(write("a", webp)).value().content_type, "image/webp");
  EXPECT_EQ(read_avatar_file(write("b.gif", "GIF89a....")).value().content_type, "image/gif");
  // The bytes win over the extension: PNG data named .jpg is image/png, and text named .png is
  // refused.
  EXPECT_EQ(read_avatar_file(write("c.jpg", "\x89PNG\r\n\x1a\n....")).value().content_type, "image/png");
  EXPECT_EQ(read_avatar_file(write("a.png", "just text")).error(), "Не удалось распознать изображение");
  std::string large("\x89PNG\r\n\x1a\n");
  // One byte over the limit behind a good PNG signature, so the size is the one thing left to
  // refuse.
  large.resize(kMaxAvatarBytes + 1, 'x');
  EXPECT_EQ(read_avatar_file(write("big.png", large)).error(), "Файл больше 5 МБ");
  EXPECT_TRUE(read_avatar_file(dir / "missing.png").error().starts_with("read: "));
}

TEST(AccountTest, SignOutLeavesOneHomeTabAndNothingOfTheAccount) {
  // Four tabs with the third, board b, active, so sign-out has both tabs to close and an active
  // index to reset.
  Account a({{std::nullopt, "Home"}, {"a", "A"}, {"b", "B"}, {"c", "C"}}, 2);
  a.session.active = "b";
  a.app.home.boards = HomeBoards{};
  a.app.home.projects = HomeProjects{};
  a.app.home.thumbs["a"] = round();
  a.app.home.thumb_requests.insert("b");
  a.app.account.picture = round();
  a.app.account.menu_open = true;
  a.app.sign_in.password_input = "secret";
  a.app.account.password_current = "old secret";
  a.app.account.profile_message = "Сохранено";
  const auto generation = a.app.sign_in.generation;

  // The session file is rewritten with no boards as well as the token cleared, so the next start
  // does not reopen this account's tabs.
  EXPECT_EQ(a.lines(Message::make<Tag::SignOut>()),
            (Lines{"clear token", "write /s/session.json {\"active\":0,\"boards\":[]}"}));
  EXPECT_EQ(a.app.tabs.open, (std::vector<Tab>{{std::nullopt, "Home"}}));
  EXPECT_EQ(a.app.tabs.active, 0U);
  EXPECT_EQ(a.app.sign_in.auth, AuthState::SignedOut);
  EXPECT_EQ(a.app.sign_in.token, std::nullopt);
  EXPECT_EQ(a.app.sign_in.user, std::nullopt);
  EXPECT_EQ(a.app.account.picture, std::nullopt);
  EXPECT_EQ(a.app.home.boards, std::nullopt);
  EXPECT_EQ(a.app.home.projects, std::nullopt);
  EXPECT_TRUE(a.app.home.thumbs.empty());
  // The fetches on their way are dropped when they answer: the next account asks again.
  EXPECT_TRUE(a.app.home.thumb_requests.empty());
  EXPECT_FALSE(a.app.account.menu_open);
  EXPECT_EQ(a.app.sign_in.password_input, "");
  EXPECT_EQ(a.app.account.password_current, "");
  EXPECT_EQ(a.app.account.profile_message, std::nullopt);
  EXPECT_EQ(a.session.auth_clears, 1);
  EXPECT_EQ(a.session.active, std::nullopt);
  // Compared as greater, not as an exact number: what counts is that answers begun under the old
  // generation can be told from new ones.
  EXPECT_GT(a.app.sign_in.generation, generation);

  // Every sign-in start begins a generation of its own.
  const auto signed_out = a.app.sign_in.generation;
  a.app.sign_in.email_input = "ann@x.org";
  a.app.sign_in.password_input = "pw";
  (void)a.send(Message::make<Tag::LoginSubmit>());
  EXPECT_GT(a.app.sign_in.generation, signed_out);
  const auto email = a.app.sign_in.generation;
  // A second press while the first sign-in runs starts nothing: the first one ends before.
  a.app.sign_in.busy = false;
  (void)a.send(Message::make<Tag::LoginGoogle>());
  EXPECT_GT(a.app.sign_in.generation, email);
}

}  // namespace
}  // namespace varkel_shell
