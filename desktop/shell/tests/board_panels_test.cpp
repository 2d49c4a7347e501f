// The board screen's dropdowns: who is here, the summon search, the objects list, where each
// dropdown opens, the background colours and the attachments' names.
#include <gtest/gtest.h>

#include <varkel_shell/board_panels.hpp>
#include <varkel_shell/presence.hpp>

namespace varkel_shell {
namespace {

// Covers the awkward names: u-zed has only spaces, and u-b is written in Cyrillic. The lookups
// below depend on these ids and on this order.
const std::vector<OnlineUser> kUsers{{"u-anna", "Anna", std::nullopt},
                                     {"u-ivan", "Ivan", "pic"},
                                     {"u-zed", "   ", std::nullopt},
                                     {"u-b", "Банан", std::nullopt}};

TEST(BoardPanelsTest, NamesAndTheStatusLine) {
  // A name of spaces gives way to the id, while a real name keeps its outer spaces.
  EXPECT_EQ(display_name(kUsers[2]), "u-zed");
  EXPECT_EQ(display_name(OnlineUser{"u", " Zed ", {}}), " Zed ");
  EXPECT_EQ(name_of(kUsers, "u-ivan"), "Ivan");
  // An id that is not in the list, such as someone who has left, gets a general word instead of
  // the raw id.
  EXPECT_EQ(name_of(kUsers, "u-gone"), "пользователь");

  // The last argument is the viewer's own id. Following is named by whom one follows, a presenter
  // by name, and one's own show by the number beside it, 2 giving "(2)".
  EXPECT_EQ(presence_status({}, kUsers, "u-anna"), std::nullopt);
  EXPECT_EQ(presence_status(FollowSnapshot{"u-gone", std::nullopt, 0, false}, kUsers, "u-anna"),
            (PresenceStatus{PresenceStatusKind::Following, "Слежу за пользователь"}));
  EXPECT_EQ(presence_status(FollowSnapshot{std::nullopt, "u-ivan", 0, false}, kUsers, "u-anna"),
            (PresenceStatus{PresenceStatusKind::Presenter, "Ivan ведёт показ"}));
  // Presenting oneself never reads as somebody else's show.
  EXPECT_EQ(presence_status(FollowSnapshot{std::nullopt, "u-anna", 2, true}, kUsers, "u-anna"),
            (PresenceStatus{PresenceStatusKind::Presenting, "Вы ведёте показ (2)"}));
}

TEST(BoardPanelsTest, SummonSearch) {
  const auto ids = [](const std::vector<OnlineUser>& users) {
    std::vector<std::string> out;
    for (const auto& user : users) out.push_back(user.id);
    return out;
  };
  // The query is trimmed and case is ignored, in Cyrillic too, and a match may sit inside the
  // name: "an" finds both Anna and Ivan.
  EXPECT_EQ(ids(summon_matches(kUsers, "  AN ")), (std::vector<std::string>{"u-anna", "u-ivan"}));
  EXPECT_EQ(ids(summon_matches(kUsers, "ан")), (std::vector<std::string>{"u-b"}));
  // The name of u-zed is blank, so only its id can match.
  EXPECT_EQ(ids(summon_matches(kUsers, "ZED")), (std::vector<std::string>{"u-zed"}));
  EXPECT_EQ(summon_matches(kUsers, "   ").size(), kUsers.size());
}

TEST(BoardPanelsTest, ObjectRows) {
  std::vector<EntityEntry> entities(600, EntityEntry{"shape", std::nullopt, 1});
  // The list stops at 500 rows however many objects there are.
  EXPECT_EQ(object_rows(entities).size(), 500u);
  const std::vector<EntityEntry> named{
      {"sticker", "  ", 1}, {"", std::nullopt, 2}, {"gizmo", std::nullopt, 3}, {"frame", " Plan ", 4}};
  // A title wins and is kept as written; a blank one gives way to the label of the kind. An
  // unknown kind shows its own word, an empty one the general label, both with the general icon.
  EXPECT_EQ(object_rows(named), (std::vector<ObjectRow>{{"Стикер", Icon::ToolSticker, 1},
                                                       {"Объект", Icon::KindObject, 2},
                                                       {"gizmo", Icon::KindObject, 3},
                                                       {" Plan ", Icon::ToolFrame, 4}}));
  EXPECT_EQ(kind_label("mindmap-node"), "Узел карты");
  EXPECT_EQ(kind_icon("pdf"), kind_icon("file"));
  EXPECT_EQ(kind_icon("mindmap-node"), Icon::ToolMindmap);
}

TEST(BoardPanelsTest, DropdownPlacesColoursAndAttachments) {
  // The three dropdowns open 42 apart, at 255, 297 and 339, and an unknown name has no place at
  // all.
  EXPECT_EQ(board_menu_x("entities", 80), 255);
  EXPECT_EQ(board_menu_x("settings", 80), 297);
  EXPECT_EQ(board_menu_x("summon", 80), 339);
  EXPECT_EQ(board_menu_x("other", 80), std::nullopt);
  // Collected into a list instead of stopping at the first hit, so a second entry with the same
  // colour would fail the check as well.
  std::vector<std::string_view> accented;
  for (const auto& [label, colour] : kBackgroundColours) {
    if (colour == Rgb{0xF5, 0xF5, 0xF5}) accented.push_back(label);
  }
  EXPECT_EQ(accented, std::vector<std::string_view>{"Light Gray"});
  EXPECT_EQ(attachment_label("/home/anna/shot.png"), "shot.png");
  // A trailing slash is passed over to reach the last named part; a path without one gets the
  // general label.
  EXPECT_EQ(attachment_label("/home/anna/clips/"), "clips");
  EXPECT_EQ(attachment_label("/"), "Файл");
  EXPECT_EQ(attachment_label(""), "Файл");
  // The bytes ff and fe never occur in UTF-8, so this name cannot be shown as text and gets the
  // general label too.
  EXPECT_EQ(attachment_label(std::string("/tmp/\xff\xfe.png")), "Файл");
}

}  // namespace
}  // namespace varkel_shell
