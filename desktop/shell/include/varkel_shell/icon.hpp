/*
 * Ties each icon identity to its text name through one constexpr table and offers the lookup both
 * ways. The table runs in the enum's order, so going from identity to name is a plain index, while
 * going from name to identity is a search through the rows. A compile-time check holds the enum
 * and the table together, so a row out of place stops the build instead of giving an icon
 * another's name. A new icon therefore needs an enumerator and a row at the same position.
 */
#pragma once
// The icons the views draw, each one of our own SVG documents authored in white and tinted
// where it is shown. An icon is known by its identity here and by its name in the views and the
// resources (icons/<name>.svg).
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace varkel_shell {

// The enumerators take their values from their position, counting from 0, and those values index
// kIcons. Giving one an explicit value or moving it without its row breaks the static_assert
// below.
enum class Icon : std::uint8_t {
  ObjectsList,
  BoardSettings,
  Summon,
  Cursors,
  Participants,
  ReportProblem,
  Undo,
  Redo,
  Delete,
  Lock,
  Unlock,
  Broadcast,
  Group,
  Ungroup,
  BringToFront,
  SendToBack,
  MergeCells,
  Link,
  CopyLink,
  Download,
  LayOutPages,
  AddImage,
  ImageMode,
  RemoveImage,
  CardHorizontal,
  CardVertical,
  Stroke,
  Fill,
  Style,
  LineStyle,
  Typeface,
  AlignLeft,
  ValignMiddle,
  LineSpacing,
  TextColor,
  TextHighlight,
  TextBackground,
  BulletList,
  NumberList,
  Check,
  Close,
  ChevronRight,
  Plus,
  Home,
  ProductMark,
  Google,
  Yandex,
  Vk,
  Email,
  DotsVertical,
  Star,
  ViewGrid,
  ViewList,
  Folder,
  Search,
  Person,
  SignOut,
  Pencil,
  Share,
  Upload,
  ArrowLeft,
  VideoPlay,
  VideoPause,
  VideoVolume,
  VideoMuted,
  ChevronLeft,
  TextRotation,
  NodeShape,
  MindmapDirection,
  AutoLayout,
  ConnectorElbow,
  ConnectorCurved,
  Stopwatch,
  AlignObjects,
};

struct IconEntry {
  Icon icon;
  // Views a string literal, so it stays valid for the whole run and can be handed out without a
  // copy.
  std::string_view name;
};

// The size is written out and must grow with each new row. If it is larger than the number of
// rows, the rest are zero-filled as ObjectsList with an empty name, which the order check rejects.
inline constexpr std::array<IconEntry, 74> kIcons{{
    {Icon::ObjectsList, "objects-list"},
    {Icon::BoardSettings, "board-settings"},
    {Icon::Summon, "summon"},
    {Icon::Cursors, "cursors"},
    {Icon::Participants, "participants"},
    {Icon::ReportProblem, "report-problem"},
    {Icon::Undo, "undo"},
    {Icon::Redo, "redo"},
    {Icon::Delete, "delete"},
    {Icon::Lock, "lock"},
    {Icon::Unlock, "unlock"},
    {Icon::Broadcast, "broadcast"},
    {Icon::Group, "group"},
    {Icon::Ungroup, "ungroup"},
    {Icon::BringToFront, "bring-to-front"},
    {Icon::SendToBack, "send-to-back"},
    {Icon::MergeCells, "merge-cells"},
    {Icon::Link, "link"},
    {Icon::CopyLink, "copy-link"},
    {Icon::Download, "download"},
    {Icon::LayOutPages, "lay-out-pages"},
    {Icon::AddImage, "add-image"},
    {Icon::ImageMode, "image-mode"},
    {Icon::RemoveImage, "remove-image"},
    {Icon::CardHorizontal, "card-horizontal"},
    {Icon::CardVertical, "card-vertical"},
    {Icon::Stroke, "stroke"},
    {Icon::Fill, "fill"},
    {Icon::Style, "style"},
    {Icon::LineStyle, "line-style"},
    {Icon::Typeface, "typeface"},
    {Icon::AlignLeft, "align-left"},
    {Icon::ValignMiddle, "valign-middle"},
    {Icon::LineSpacing, "line-spacing"},
    {Icon::TextColor, "text-color"},
    {Icon::TextHighlight, "text-highlight"},
    {Icon::TextBackground, "text-background"},
    {Icon::BulletList, "bullet-list"},
    {Icon::NumberList, "number-list"},
    {Icon::Check, "check"},
    {Icon::Close, "close"},
    {Icon::ChevronRight, "chevron-right"},
    {Icon::Plus, "plus"},
    {Icon::Home, "home"},
    {Icon::ProductMark, "product-mark"},
    {Icon::Google, "google"},
    {Icon::Yandex, "yandex"},
    {Icon::Vk, "vk"},
    {Icon::Email, "email"},
    {Icon::DotsVertical, "dots-vertical"},
    {Icon::Star, "star"},
    {Icon::ViewGrid, "view-grid"},
    {Icon::ViewList, "view-list"},
    {Icon::Folder, "folder"},
    {Icon::Search, "search"},
    {Icon::Person, "person"},
    {Icon::SignOut, "sign-out"},
    {Icon::Pencil, "pencil"},
    {Icon::Share, "share"},
    {Icon::Upload, "upload"},
    {Icon::ArrowLeft, "arrow-left"},
    {Icon::VideoPlay, "video-play"},
    {Icon::VideoPause, "video-pause"},
    {Icon::VideoVolume, "video-volume"},
    {Icon::VideoMuted, "video-muted"},
    {Icon::ChevronLeft, "chevron-left"},
    {Icon::TextRotation, "text-rotation"},
    {Icon::NodeShape, "node-shape"},
    {Icon::MindmapDirection, "mindmap-direction"},
    {Icon::AutoLayout, "auto-layout"},
    {Icon::ConnectorElbow, "connector-elbow"},
    {Icon::ConnectorCurved, "connector-curved"},
    {Icon::Stopwatch, "stopwatch"},
    {Icon::AlignObjects, "align-objects"},
}};

namespace detail {
constexpr bool icons_in_order() {
  // With the Undo and Redo rows swapped, row 6 would hold Redo, whose value is 7, and the build
  // would stop.
  for (std::size_t i = 0; i < kIcons.size(); ++i)
    if (static_cast<std::size_t>(kIcons[i].icon) != i) return false;
  // Names the enum's last enumerator: 73 + 1 equals the 74 rows. When an icon is appended, name
  // the new last one here.
  return static_cast<std::size_t>(Icon::AlignObjects) + 1 == kIcons.size();
}
}  // namespace detail
static_assert(detail::icons_in_order(), "every icon listed once, in its enumerator's place");

// Indexes without a bounds check, so the value must be a declared enumerator: Delete is 8 and
// gives "delete".
[[nodiscard]] constexpr std::string_view icon_name(Icon icon) { return kIcons[static_cast<std::size_t>(icon)].name; }

// The match is exact, letter case included: "undo" gives Undo, "Undo" gives none. The first match
// wins, so names must stay unique for icon_name's result to lead back to the same icon.
[[nodiscard]] constexpr std::optional<Icon> icon_named(std::string_view name) {
  for (const auto& entry : kIcons)
    if (entry.name == name) return entry.icon;
  return std::nullopt;
}

}  // namespace varkel_shell
