// The embed editor's arms: opened empty, its text placed as an embed card or refused with
// the one line the user sees.
#include <gtest/gtest.h>

#include <varkel_shell/update.hpp>

#include "fake_players.hpp"
#include "drive.hpp"
#include "fake_session.hpp"

namespace varkel_shell {
namespace {

// A field of the editor as its view shows it: the field's empty value while it is closed.
template <class Field>
Field shown(const std::optional<EmbedEditor>& editor, Field EmbedEditor::*field) {
  // The member pointer lets one helper read either field. Its empty value is "" for the content
  // and nullopt for the error.
  return editor ? (*editor).*field : Field{};
}

TEST(EmbedEditorTest, AnAddressBecomesACardAndWhatCannotBeReadStaysWithItsLine) {
  varkel_base::clock::ManualClock clock;
  testing::FakeSession session;
  testing::FakePlayers players;
  App app;
  // The base already ends in a slash; the favicon address expected below must not double it.
  app.config.api_base = "http://svc/api/v1/";
  // The returned task is dropped, because everything checked here shows in the app or in the
  // session's records.
  const auto send = [&](Message message) {
    (void)testing::drive(app, std::move(message), UpdateContext{clock, players}, session);
  };
  // Leftover text and an old error, to prove that opening starts afresh instead of showing the
  // previous editor.
  app.embed_editor = EmbedEditor{"old text", "old"};
  send(Message::make<Tag::IframeEmbedOpen>());
  EXPECT_TRUE(app.embed_editor.has_value());
  EXPECT_EQ(shown(app.embed_editor, &EmbedEditor::content), "");
  EXPECT_EQ(shown(app.embed_editor, &EmbedEditor::error), std::nullopt);

  // Blanks do nothing, not even the error line.
  send(Message::make<Tag::IframeEmbedEdit>(EditorAction{" \n\t "}));
  send(Message::make<Tag::IframeEmbedSubmit>());
  EXPECT_TRUE(app.embed_editor.has_value());
  EXPECT_EQ(shown(app.embed_editor, &EmbedEditor::error), std::nullopt);

  // An edit carries the whole new text: the blanks entered before are replaced, not added to.
  send(Message::make<Tag::IframeEmbedEdit>(EditorAction{"ftp://a"}));
  send(Message::make<Tag::IframeEmbedSubmit>());
  EXPECT_TRUE(app.embed_editor.has_value());
  EXPECT_EQ(shown(app.embed_editor, &EmbedEditor::content), "ftp://a");
  EXPECT_EQ(shown(app.embed_editor, &EmbedEditor::error), "Не удалось распознать ссылку или iframe-код");
  // A refused address stays in the editor for correction, and no tool is armed with it.
  EXPECT_TRUE(session.tool_calls.empty());

  // Any tool but select would do; it makes the switch back to select visible after placing.
  app.tools.active_tool = Tool::Pen;
  send(Message::make<Tag::IframeEmbedEdit>(EditorAction{"  https://youtu.be/abc  "}));
  send(Message::make<Tag::IframeEmbedSubmit>());
  EXPECT_FALSE(app.embed_editor.has_value());
  EXPECT_EQ(shown(app.embed_editor, &EmbedEditor::content), "");
  EXPECT_EQ(shown(app.embed_editor, &EmbedEditor::error), std::nullopt);
  EXPECT_EQ(name(app.tools.active_tool), "select");
  // Stops the test here if no call was recorded, since the next line reads the first one.
  ASSERT_EQ(session.tool_calls.size(), 1u);
  // The short address is expanded to its watch and embed forms, while the favicon query keeps the
  // address as typed, without the outer blanks and percent-encoded. The keys come out sorted.
  EXPECT_EQ(session.tool_calls[0],
            "set_tool iframe {\"embed_url\":\"https://www.youtube.com/embed/abc?autoplay=1&playsinline=1\","
            "\"favicon_url\":\"http://svc/api/v1/link/favicon?url=https%3A%2F%2Fyoutu.be%2Fabc\",\"height\":360,"
            "\"kind\":\"video\",\"preview_object_key\":\"\",\"preview_url\":\"https://i.ytimg.com/vi/abc/hqdefault.jpg\","
            "\"provider\":\"YouTube\",\"spawn\":true,\"title\":\"YouTube\",\"url\":\"https://www.youtube.com/watch?v=abc\","
            "\"width\":480}");

  send(Message::make<Tag::IframeEmbedOpen>());
  send(Message::make<Tag::IframeEmbedEdit>(EditorAction{"x"}));
  // Closing discards the typed text without trying to place it.
  send(Message::make<Tag::IframeEmbedClose>());
  EXPECT_FALSE(app.embed_editor.has_value());
  EXPECT_EQ(shown(app.embed_editor, &EmbedEditor::content), "");
}

}  // namespace
}  // namespace varkel_shell
