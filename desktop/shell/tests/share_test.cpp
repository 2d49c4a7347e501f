// The share dialog's model: the embed code and link, member initials and roles, what is listed.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <varkel_shell/share.hpp>

namespace varkel_shell {
namespace {

using varkel_base::json::Json;

// The id goes into a path segment and the token into a query value, both percent-encoded, so a
// quote or angle bracket in them can't end the src attribute of the iframe.
TEST(ShareTest, TheEmbedCodeAndTheLinkKeepTheIdAndTokenInTheirPlace) {
  EXPECT_EQ(share_embed_snippet("http://127.0.0.1:8787/", "b-roadmap", "tok"),
            R"(<iframe src="http://127.0.0.1:8787/embed/b-roadmap?embed_token=tok" width="800" height="600" )"
            R"(style="border:0;border-radius:8px" allowfullscreen></iframe>)");
  // Without a token there is no snippet at all, rather than one with an empty token.
  EXPECT_EQ(share_embed_snippet("http://a", "b-1", std::nullopt), std::nullopt);
  struct Case {
    const char* id;
    const char* token;
    const char* src;
  };
  // "../x" becomes "..%2Fx": the encoded slash keeps the id one segment, so it can't climb out of
  // /embed/. Letters, digits, dots, "-" and "_" stay as they are.
  const Case cases[] = {
      {"a\"b", "tok", "http://a/embed/a%22b?embed_token=tok"},
      {"a<b>", "t?x=\"1\"&y", "http://a/embed/a%3Cb%3E?embed_token=t%3Fx%3D%221%22%26y"},
      {"../x", "AbC-_9", "http://a/embed/..%2Fx?embed_token=AbC-_9"},
  };
  for (const Case& c : cases) {
    // Both trailing slashes of the base are dropped, since the expected src has a single one
    // before "embed".
    const auto snippet = share_embed_snippet("http://a//", c.id, c.token);
    ASSERT_TRUE(snippet) << c.id;
    EXPECT_TRUE(snippet->starts_with(fmt::format(R"(<iframe src="{}" width)", c.src))) << *snippet;
  }
  EXPECT_EQ(share_board_link("https://a/", "B"), "https://a/board/B");
  EXPECT_EQ(share_board_link("https://a", "a/b?c"), "https://a/board/a%2Fb%3Fc");
}

TEST(ShareTest, InitialsRolesAndListedEntries) {
  const auto initial = [](const char* username, const char* email) {
    return member_initial(ShareMember{"u", username, email, "viewer"});
  };
  EXPECT_EQ(initial("anna", "a@x"), "A");
  EXPECT_EQ(initial("", "zed@x"), "Z");
  // Upper-casing "ß" gives two letters, so an initial is a string and may be longer than one
  // character.
  EXPECT_EQ(initial("ßen", ""), "SS");
  EXPECT_EQ(initial("éva", ""), "É");
  EXPECT_EQ(initial("", ""), std::nullopt);

  // A missing role reads as viewer, whereas a role of the wrong type, as further down, reads as
  // empty text.
  EXPECT_EQ(member_role_choice(read_share_member(Json{{"user_id", "u"}}).role), ShareRole::Viewer);
  EXPECT_EQ(member_role_choice("admin"), ShareRole::Editor);
  EXPECT_EQ(member_role_choice("editor"), ShareRole::Editor);
  EXPECT_EQ(member_role_choice("viewer"), ShareRole::Viewer);
  EXPECT_EQ(member_role_choice("owner"), std::nullopt);
  EXPECT_EQ(read_share_member(Json{{"user_id", "u"}, {"role", 3}}).role, "") << "a role that is no text";

  // Entries without an id and entries that are no object are skipped; an email that is no text
  // becomes empty, and its user stays listed.
  const std::vector<Json> results = {Json{{"id", "u-1"}, {"username", "boris"}, {"email", 5}},
                                     Json{{"username", "nobody"}}, Json("junk")};
  EXPECT_EQ(listed_users(results), (std::vector<ShareUser>{{"u-1", "boris", ""}}));
  const std::vector<Json> members = {Json{{"username", "ghost"}}, Json{{"user_id", "u-2"}, {"role", "owner"}}};
  EXPECT_EQ(listed_members(members), (std::vector<ShareMember>{{"u-2", "", "", "owner"}}));

  EXPECT_EQ(share_sections(false), std::vector<ShareSection>{ShareSection::Link});
  EXPECT_EQ(share_sections(true).size(), 5u);
}

}  // namespace
}  // namespace varkel_shell
