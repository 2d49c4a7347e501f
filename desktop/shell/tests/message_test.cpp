// The catalogue against the list it was written from: every name in its place, every index in
// one kind and one handling area, and payloads that only their own type can fill.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include <varkel_shell/message.hpp>

namespace varkel_shell {
namespace {

// The names in index order, as the catalogue's list gives them.
constexpr std::array<std::string_view, kTagCount> kNames{
    "Tick", "ZoomIn", "ZoomOut", "ZoomReset", "ZoomFit", "ZoomMenuToggle", "Undo", "Redo", "PresenceToggle",
    "RemoteCursorsToggle", "SupportReportOpen", "SupportReportClose", "SupportReportWhat", "SupportReportExpected",
    "SupportReportActual", "SupportReportLinkToggle", "SupportReportAttach", "SupportReportRemoveAttachment",
    "SupportReportSubmit", "SupportReportSent", "SupportMessageDismiss", "JumpToUserCursor", "AvatarLoaded",
    "ToolButton", "DrawToolPick", "SetColor", "SetPenThickness", "SetHlThickness", "SetHlOpacity", "SetFdSize",
    "SetFdThinning", "SetFdSmoothing", "SetShapeType", "SetLineType", "SetSelectMode", "SetSticker",
    "ToggleStickerStack", "ReactionPick", "PlaceFrame", "PlaceTable", "TableGridHover", "PlaceAnimation",
    "PickMedia", "IframeEmbedOpen", "IframeEmbedClose", "IframeEmbedEdit", "IframeEmbedSubmit", "SvgManifestLoaded",
    "SvgThumbLoaded", "SvgQuery", "SvgSetPick", "SvgPlace", "ClosePopups", "CancelTool", "SelectTab", "CloseTab",
    "TabHover", "BoardFetched", "BoardList", "ProjectList", "HomeNav", "OpenProject", "CloseProject",
    "ProjectsView", "ProjectSort", "ProjectMenu", "ProjectMenuClose", "ProjectRename", "ProjectFavorite",
    "ProjectDelete", "ProjectActionDone", "CreateProjectOpen", "CreateProjectClose", "CreateProjectName",
    "CreateProjectSubmit", "ProjectCreated", "HomeSearch", "ThumbLoaded", "BoardsView", "BoardSort", "BoardFilter",
    "CreateOpen", "CreateClose", "CreateName", "CreateProjectSel", "CreateVisSel", "CreateSubmit", "BoardCreated",
    "ImportOpen", "ImportClose", "ImportProjectSel", "ImportPick", "ImportSubmit", "BoardImported", "MeLoaded",
    "UserAvatar", "AccountMenuToggle", "AccountSettingsOpen", "SetDisplay", "SetFirst", "SetLast", "ProfileSave",
    "ProfileSaved", "AvatarPick", "AvatarUploaded", "PwCurrent", "PwNew", "PwConfirm", "PasswordChange",
    "PasswordChanged", "BoardMenu", "BoardMenuClose", "PointerMoved", "BoardMenuRename", "RenameText",
    "RenameSubmit", "BoardRenamed", "BoardFavorite", "BoardDeleteAsk", "BoardDeleteCancel", "BoardDelete",
    "BoardActionDone", "BoardBackupExport", "BoardBackupReady", "ShareOpen", "ShareClose", "ShareMembersLoaded",
    "ShareMetaLoaded", "ShareSearchInput", "ShareSearchRun", "ShareSearchResults", "ShareInviteRole", "ShareInvite",
    "ShareSetRole", "ShareRemove", "ShareLinkAccess", "ShareCopyLink", "ShareCopyEmbed", "ShareCopiedReset",
    "ShareEmbedToggle", "ShareEmbedLoaded", "ShareEmbedCreate", "ShareEmbedRevoke", "ShareActionDone",
    "WindowResized", "NativeSurfaceOpen", "NativeSurfaceResult", "TitleBarPress", "FocusNext", "FocusPrevious",
    "OpenBoard", "BoardMemberAvatars", "SelDelete", "SelLock", "SelZNudge", "MediaBroadcastToggle", "SelAlign",
    "SelLayoutSort", "SelLayoutSortDir", "SelGroup", "SelUngroup", "SelMergeCells", "SelLinkToggle", "SelLinkInput",
    "SelLinkApply", "SelLinkClear", "SelCopyLink", "SelCustomToggle", "SelCustomInput", "SelCustomCommit",
    "SelCustomSv", "SelCustomHue", "ColorPrefsLoaded", "SelPdfPage", "SelPdfExplode", "SelDownload",
    "SelFlipOrientation", "SelFlipImagePick", "SelFlipImageMode", "SelFlipImageRemove", "SelMenuToggle",
    "SelTaskCardColor", "SelTaskCardStatus", "SelTaskCardStatusClear", "SelTaskCardStartInput",
    "SelTaskCardEndInput", "SelTaskCardDatesApply", "SelTaskCardDatesClear", "SelTaskCardAssignee",
    "SelTaskCardAssigneeClear", "SelTaskCardTagToggle", "TcMembersLoaded", "TcProjectLoaded", "TcEditorOpen",
    "TcEditorLabelInput", "TcEditorApplyLabel", "TcEditorColor", "TcEditorDelete", "TcNewStart", "TcNewCancel",
    "TcNewLabelInput", "TcNewColor", "TcNewCreate", "TcCreated", "TcDictReload", "SelMindmapShape",
    "SelMindmapBranchColor", "SelMindmapDirection", "SelMindmapAuto", "SelMindmapConnector", "SelFillColor",
    "SelFillOpacity", "SelStrokeColor", "SelStrokeWidth", "SelStrokeOpacity", "SelStrokeStyle", "SelTitleColor",
    "SelTitleFillColor", "SelTitleFillOpacity", "SelTextFormat", "SelTextAlign", "SelSizeStep", "SelTextColor",
    "SelFont", "SelTextValign", "SelTextRotation", "SelLhPreset", "SelTextList", "SelSizeInput", "SelSizeCommit",
    "SelLhInput", "SelLhCommit", "SelTextBg", "SelTextFill", "SelDrawColor", "SelDrawThickness", "SelDrawOpacity",
    "SelDrawPattern", "SelLineArrow", "SelLineArrowStyle", "SelLineType", "SelLineJoint", "AuthChecked",
    "LoginResult", "LoginShowEmail", "LoginHideEmail", "LoginEmailInput", "LoginPwInput", "LoginSubmit",
    "LoginGoogle", "LoginProvider", "LoginProvidersLoaded", "OpenOAuthView", "NativeOAuthReady", "SignOut",
    "AudioReady", "VideoReady", "VideoTogglePause", "VideoToggleMute", "VideoSeekDrag", "VideoSeekRelease",
    "MenuToggle", "TimerPanelToggle", "TimerClose", "TimerStartPause", "TimerReset", "TimerAdjust",
    "TimerSetDuration", "VotingSetupOpen", "VotingSetupClose", "VotingSetVotes", "VotingSetMinutes",
    "VotingAnonymousToggle", "VotingStart", "VotingJoin", "VotingDecline", "VotingEnd", "VotingFinish",
    "VotingDismiss", "VotingParticipantsToggle", "VoteSearch", "VotingPanelHide", "VoteStateLoaded",
    "CopySelection", "PasteRequest", "ClipboardPasted", "TextCopy", "TextCut", "TextPasteRequest", "TextPasted",
    "TitleEditStart", "TitleInput", "TitleCommit", "GridTypeSet", "BoardBgColor", "ExportPng", "ExportJpeg",
    "ExportSvg", "ExportPdf", "ExportDone", "StatusClear", "MenuFlyout", "StickerAuthorsToggle",
    "PrivacyModeToggle", "SelectById", "FocusById", "Summon", "SummonPickerOpen", "SummonSearchInput", "FollowUser",
    "FollowStop", "PresentToggle", "PresentJoin", "ProjectDeleted",
};

// The tests below address tags by number, so a tag put in the middle shifts each later entry of
// the name list, the kind lists and the area ranges. A tag added at the end needs one new entry in
// each. A name list that is too short still compiles, with empty names at its end, and fails here
// at the first of them.
TEST(MessageCatalogueTest, NamesStandInTheirIndexOrder) {
  for (std::size_t i = 0; i < kTagCount; ++i) {
    EXPECT_EQ(kCatalogue[i].name, kNames[i]) << "index " << i;
    // Checks the lookup by tag as well as the table. The cast relies on the tags being numbered
    // from 0 without gaps.
    EXPECT_EQ(name(static_cast<Tag>(i)), kNames[i]);
  }
}

// The kind sorts tags by the sort of payload they carry, but it does not fix the payload's type:
// PointerMoved (112) and WindowResized (144) are both Numbers, yet one takes a Vec2 and the other
// a Size. The static assertions further down check the types themselves.
TEST(MessageCatalogueTest, EveryIndexHasTheKindOfTheList) {
  // Grouped by kind, so that one list shows all the tags of that kind. A tag whose kind changes
  // has to be moved from one list to another, not just added to the new one.
  const std::vector<std::pair<Kind, std::vector<int>>> kinds{
    {Kind::None, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 18, 20, 36, 43, 44, 46, 52, 53, 57, 62, 66, 67, 71, 72, 74, 81, 82, 86, 88, 89, 91, 92, 96, 97, 101, 103, 108, 111, 113, 115, 119, 125, 136, 137, 138, 139, 141, 142, 147, 148, 149, 152, 159, 160, 161, 162, 164, 165, 166, 167, 174, 175, 176, 177, 178, 179, 183, 186, 187, 189, 195, 197, 199, 229, 231, 244, 245, 248, 249, 254, 257, 258, 260, 262, 263, 264, 265, 268, 269, 272, 273, 274, 275, 276, 277, 278, 279, 281, 283, 284, 286, 287, 288, 290, 292, 295, 296, 297, 298, 300, 302, 303, 307, 310, 311, 312}},
    {Kind::Text, {12, 13, 14, 49, 73, 76, 83, 98, 99, 100, 105, 106, 107, 114, 128, 163, 168, 184, 185, 194, 200, 228, 230, 246, 247, 280, 291, 308}},
    {Kind::Color, {25, 35, 181, 196, 201, 206, 210, 212, 216, 217, 222, 232, 233, 234}},
    {Kind::Integer, {26, 27, 28, 29, 30, 31, 39, 40, 154, 173, 211, 213, 214, 218, 221, 225, 235, 236, 266, 267, 270, 271}},
    {Kind::Option, {23, 24, 32, 33, 34, 37, 38, 41, 42, 60, 63, 78, 156, 158, 180, 198, 202, 205, 207, 209, 215, 219, 220, 223, 224, 227, 237, 238, 239, 240, 241, 261, 293, 301}},
    {Kind::Identifier, {21, 51, 68, 69, 117, 120, 124, 132, 134, 157, 182, 188, 190, 193, 309, 313}},
    {Kind::SyncedId, {155, 304, 305}},
    {Kind::Flag, {50, 153, 208, 242, 251}},
    {Kind::Numbers, {112, 144, 170, 171, 226, 259}},
    {Kind::Index, {17, 54, 55, 56, 129}},
    {Kind::Record, {45, 61, 64, 65, 79, 80, 84, 85, 90, 94, 110, 131, 133, 135, 145, 250, 252}},
    {Kind::Result, {19, 70, 75, 87, 93, 102, 104, 109, 116, 121, 123, 126, 127, 130, 140, 143, 146, 243, 253, 282, 299}},
    {Kind::Other, {22, 47, 48, 58, 59, 77, 95, 118, 122, 150, 151, 169, 172, 191, 192, 203, 204, 255, 256, 285, 289, 294, 306}},
  };
  // Turns the lists round, from index to kind, so that duplicates and gaps can be found before
  // anything is compared with the catalogue.
  std::map<int, Kind> expected;
  for (const auto& [kind, indexes] : kinds)
    for (int index : indexes) EXPECT_TRUE(expected.emplace(index, kind).second) << "index " << index << " listed twice";
  // An index left out of all the lists shows up as a smaller count. The assertion ends the test at
  // that point, so the comparison does not run on an incomplete map.
  ASSERT_EQ(expected.size(), kTagCount);
  // The map is walked in index order, so failures come out in the order of the catalogue, with the
  // tag's name beside them.
  for (const auto& [index, kind] : expected) EXPECT_EQ(kCatalogue[index].kind, kind) << kCatalogue[index].name;
}

// The area follows the index and not the prefix of the name. SupportReportOpen (10) and
// SupportReportClose (11) belong to ViewHistory, SupportReportWhat (12) to SupportReport, and
// SupportMessageDismiss (20) to Tools. Look the index up here before deciding which area handles a
// message.
TEST(MessageCatalogueTest, EveryIndexIsHandledByTheAreaOfItsRange) {
  // Both ends are included, so a single tag is written with the same number twice, as in 154 to
  // 154.
  struct Range {
    int first;
    int last;
    Area area;
  };
  // One area may own several separate ranges: Tools has three, because Pickers, MediaInsert and
  // EmbedEditor take indexes in between. The last range holds ProjectDeleted (313) alone, far from
  // the other Projects tags, since its place follows its number.
  const std::vector<Range> ranges{
    {0, 0, Area::Tick},
    {1, 11, Area::ViewHistory},
    {12, 19, Area::SupportReport},
    {20, 36, Area::Tools},
    {37, 37, Area::Pickers},
    {38, 41, Area::Tools},
    {42, 42, Area::MediaInsert},
    {43, 46, Area::EmbedEditor},
    {47, 51, Area::Pickers},
    {52, 53, Area::Tools},
    {54, 57, Area::Tabs},
    {58, 64, Area::Home},
    {65, 70, Area::Projects},
    {71, 93, Area::Home},
    {94, 113, Area::Account},
    {114, 123, Area::Projects},
    {124, 143, Area::Sharing},
    {144, 153, Area::Window},
    {154, 154, Area::Arrange},
    {155, 155, Area::Toggles},
    {156, 160, Area::Arrange},
    {161, 162, Area::Toggles},
    {163, 166, Area::ElementActions},
    {167, 172, Area::Colors},
    {173, 179, Area::ElementActions},
    {180, 180, Area::Toolbar},
    {181, 204, Area::TaskCards},
    {205, 241, Area::Toolbar},
    {242, 253, Area::SignIn},
    {254, 254, Area::Account},
    {255, 260, Area::Playback},
    {261, 261, Area::Presence},
    {262, 267, Area::Timer},
    {268, 282, Area::Voting},
    {283, 289, Area::Clipboard},
    {290, 294, Area::BoardSettings},
    {295, 300, Area::Export},
    {301, 305, Area::BoardSettings},
    {306, 312, Area::Presence},
    {313, 313, Area::Projects},
  };
  // Holds the indexes seen so far; together the ranges have to cover each tag exactly once.
  std::set<int> covered;
  for (const auto& range : ranges) {
    for (int index = range.first; index <= range.last; ++index) {
      // An overlap is reported at the index where it happens. The area is still compared after
      // that, so a single run shows both kinds of mistake.
      EXPECT_TRUE(covered.insert(index).second) << "index " << index << " in two ranges";
      EXPECT_EQ(kCatalogue[index].area, range.area) << kCatalogue[index].name;
    }
  }
  // Overlaps are caught above, so this count is what finds a gap between two ranges or a new tag
  // at the end that no range covers.
  EXPECT_EQ(covered.size(), kTagCount);
}

// Turns "does this call compile" into a value that static_assert can test. It can be false only
// where make rejects the argument in its own declaration; an error inside the function's body
// would stop the build and not make the concept false.
template <Tag T, class Arg>
concept Makes = requires(Arg arg) { Message::make<T>(arg); };
// The same question for a call without arguments, which is meant for tags that carry nothing.
template <Tag T>
concept MakesEmpty = requires { Message::make<T>(); };

// A payload of another type, or none where one is due, does not compile.
static_assert(Makes<Tag::PointerMoved, Vec2>);
// Vec2 and Size can each be written as a pair of numbers, so mixing them up would be easy; the
// types must not convert into each other here. The pair of checks for WindowResized guards the
// opposite direction.
static_assert(!Makes<Tag::PointerMoved, Size>);
static_assert(!Makes<Tag::PointerMoved, Text>);
static_assert(Makes<Tag::WindowResized, Size>);
static_assert(!Makes<Tag::WindowResized, Vec2>);
static_assert(Makes<Tag::HomeSearch, Text>);
static_assert(!Makes<Tag::HomeSearch, Color>);
// A bare string is refused too. The caller has to wrap it in Text, which keeps typed text apart
// from other payloads such as Color.
static_assert(!Makes<Tag::HomeSearch, std::string>);
static_assert(Makes<Tag::SetColor, Color>);
// Integer payloads are passed as a plain 64-bit number, with no wrapper type.
static_assert(Makes<Tag::TimerAdjust, std::int64_t>);
static_assert(MakesEmpty<Tag::Tick>);
// A tag without a payload refuses one, so data cannot be handed over and then silently lost.
static_assert(!Makes<Tag::Tick, Text>);
// The opposite rule: a tag that has a payload cannot be made without it, so a handler does not
// meet a default value nobody set.
static_assert(!MakesEmpty<Tag::LoginProvidersLoaded>);
static_assert(Makes<Tag::LoginProvidersLoaded, Providers>);
// The catalogue lists this tag (251) under the kind Flag, yet its payload is Providers and a bool
// is refused. Take the payload's type from the tag and not from the kind.
static_assert(!Makes<Tag::LoginProvidersLoaded, bool>);

TEST(MessageTest, CarriesItsPayloadAndCopiesWhole) {
  const auto moved = Message::make<Tag::PointerMoved>(Vec2{3.5F, 4.0F});
  const Message copy = moved;
  // The copy keeps the tag as well as the payload, so a handler can first choose by tag and then
  // read the value with get for that same tag.
  EXPECT_EQ(copy.tag(), Tag::PointerMoved);
  EXPECT_EQ(copy.get<Tag::PointerMoved>(), (Vec2{3.5F, 4.0F}));
  // Equality covers the whole message. The tag has to take part in it, as the next check shows
  // with two tags that carry no data and so differ in nothing else.
  EXPECT_EQ(copy, moved);
  // Two tags of one payload type stay apart.
  EXPECT_NE(Message::make<Tag::FocusNext>(), Message::make<Tag::FocusPrevious>());
  // make has to be a static function, and the name must settle on a single overload for this tag:
  // const auto could not deduce a pointer from several candidates. A second form of make that also
  // fits HomeSearch would break this line.
  const auto typed = &Message::make<Tag::HomeSearch>;  // text inputs hold the constructor itself
  // Calling through the pointer gives the same message as a direct call, and the Cyrillic text
  // comes back unchanged.
  EXPECT_EQ(typed(Text{"плот"}).get<Tag::HomeSearch>().value, "плот");
}

}  // namespace
}  // namespace varkel_shell
