// The views' pure helpers: colours from their texts, the tool-bar tooltips, font names and the
// case mappings every filter uses.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include <varkel_shell/kit.hpp>
#include <varkel_shell/text.hpp>

namespace varkel_shell {
namespace {

using kit::Rgba;

// Builds an opaque colour from channel values of 0 to 255. The colours are compared with
// EXPECT_EQ, without a tolerance, so the division by 255 here has to give the same floats as the
// parser's own.
Rgba bytes(int r, int g, int b) {
  return Rgba{static_cast<float>(r) / 255.0F, static_cast<float>(g) / 255.0F, static_cast<float>(b) / 255.0F, 1.0F};
}

// Leading hash signs are dropped, however many, and then three pairs are read at offsets 0, 2 and
// 4. A pair that is missing, cut short or not two hex digits gives 0 for its own channel and
// leaves the others alone: "#abc" is AB, 0, 0, and "#zz10ff" is 0, 10, FF. Anything after the
// sixth digit is ignored.
TEST(KitTest, ColorFromHexReadsPairsAtFixedOffsets) {
  const struct {
    std::string_view text;
    Rgba colour;
  } cases[] = {
      {"#1F4FD6", bytes(31, 79, 214)},   {"1F4FD6", bytes(31, 79, 214)},        {"##1F4FD6", bytes(31, 79, 214)},
      {"", bytes(0, 0, 0)},              {"#", bytes(0, 0, 0)},                 {"#abc", bytes(0xAB, 0, 0)},
      {"#12345678", bytes(0x12, 0x34, 0x56)}, {"#zz10ff", bytes(0, 0x10, 0xFF)}, {"#1g10ff", bytes(0, 0x10, 0xFF)},
      // "ф" is two bytes: the first two pairs fall inside the letters.
      {"#-1-1-1", bytes(0, 0, 0)},       {"#ффffff", bytes(0, 0, 0xFF)},
  };
  // The row "#-1-1-1" guards against a number parser that takes a sign: each pair is "-1", which
  // must count as 0 and not as a negative channel.
  for (const auto& c : cases) EXPECT_EQ(kit::color_from_hex(c.text), c.colour) << c.text;
}

// The table is checked in both directions: each listed icon must give its exact text, and the
// icons of kIcons missing from the table must give an empty one. A tip added for another icon
// therefore fails here until the table has it too.
TEST(KitTest, EveryListedIconHasItsTipAndOthersNone) {
  const struct {
    Icon icon;
    std::string_view tip;
  } listed[] = {
      {Icon::ObjectsList, "Объекты"},
      {Icon::BoardSettings, "Настройки доски"},
      {Icon::Summon, "Призвать к моему виду"},
      {Icon::Cursors, "Курсоры участников"},
      {Icon::Participants, "Участники"},
      {Icon::ReportProblem, "Сообщить о проблеме"},
      {Icon::Undo, "Отменить"},
      {Icon::Redo, "Повторить"},
      {Icon::Delete, "Удалить"},
      {Icon::Lock, "Заблокировать"},
      {Icon::Unlock, "Разблокировать"},
      {Icon::Broadcast, "Транслировать воспроизведение всем"},
      {Icon::Group, "Сгруппировать"},
      {Icon::Ungroup, "Разгруппировать"},
      {Icon::BringToFront, "На передний план"},
      {Icon::SendToBack, "На задний план"},
      {Icon::MergeCells, "Объединить ячейки"},
      {Icon::Link, "Ссылка"},
      {Icon::CopyLink, "Копировать ссылку на объект"},
      {Icon::Download, "Скачать"},
      {Icon::LayOutPages, "Разложить страницы"},
      {Icon::AddImage, "Добавить или заменить изображение"},
      {Icon::ImageMode, "Переключить режим изображения"},
      {Icon::RemoveImage, "Удалить изображение стороны"},
      {Icon::CardHorizontal, "Сделать карточку горизонтальной"},
      {Icon::CardVertical, "Сделать карточку вертикальной"},
      {Icon::Stroke, "Обводка"},
      {Icon::Fill, "Заливка"},
      {Icon::Style, "Стиль"},
      {Icon::LineStyle, "Стиль линии"},
      {Icon::Typeface, "Начертание"},
      {Icon::AlignLeft, "Выравнивание"},
      {Icon::ValignMiddle, "Верт. выравнивание"},
      {Icon::LineSpacing, "Межстрочный интервал"},
      {Icon::TextColor, "Цвет текста"},
      {Icon::TextHighlight, "Выделение текста"},
      {Icon::TextBackground, "Фон текста"},
      {Icon::BulletList, "Маркированный список"},
      {Icon::NumberList, "Нумерованный список"},
  };
  // Collects the icons already checked, so that the second loop can skip them.
  std::set<Icon> with_tip;
  for (const auto& entry : listed) {
    EXPECT_EQ(kit::tb_tip(entry.icon), entry.tip) << icon_name(entry.icon);
    with_tip.insert(entry.icon);
  }
  for (const auto& entry : kIcons) {
    if (!with_tip.contains(entry.icon)) {
      EXPECT_EQ(kit::tb_tip(entry.icon), "") << entry.name;
    }
  }
}

TEST(KitTest, IconsAreFoundByTheirNamesOnly) {
  // The round trip also keeps the names distinct: if two icons shared one name, the lookup could
  // return just one of them and the other would fail.
  for (const auto& entry : kIcons) EXPECT_EQ(icon_named(entry.name), entry.icon);
  // The match is exact, with no case folding or trimming.
  EXPECT_EQ(icon_named("Undo"), std::nullopt);
  EXPECT_EQ(icon_named("undo "), std::nullopt);
  EXPECT_EQ(icon_named(""), std::nullopt);
}

TEST(KitTest, FontLabelsCompareExactly) {
  const struct {
    std::string_view id;
    std::string_view label;
  } cases[] = {
      {"noto-sans", "Noto Sans"},   {"times", "Times"},
      {"source-code-pro", "Source Code Pro"}, {"roboto-condensed", "Roboto Condensed"},
      {"inter", "Inter"},           {"open-sans", "Open Sans"},
      {"montserrat", "Montserrat"}, {"oswald", "Oswald"},
      {"shantell-sans", "Shantell Sans"}, {"comic-sans-ms", "Comic Sans MS"},
      {"roboto", "Roboto"},         {"Inter", "Roboto"},
      {"", "Roboto"},               {"inter ", "Roboto"},
  };
  // An id that is not known, the empty one included, is labelled "Roboto". Since the comparison
  // minds case and spaces, "Inter" and "inter " fall back as well, while "inter" keeps its own
  // label.
  for (const auto& c : cases) EXPECT_EQ(kit::font_label(c.id), c.label) << c.id;
}

TEST(KitTest, CaseMappingIsFullUnicodeInTheRootLocale) {
  // A full mapping may change the number of characters, so callers cannot assume that positions in
  // the mapped text match those in the source: "straße" has six characters and its upper case
  // seven.
  EXPECT_EQ(text::upper("ß"), "SS");
  EXPECT_EQ(text::lower("ДОСКА"), "доска");
  EXPECT_EQ(text::upper("straße"), "STRASSE");
  // The root locale, not a Turkish one: "I" lowers to a dotless-free "i".
  EXPECT_EQ(text::lower("Iİ"), "ii\u0307");
  EXPECT_EQ(text::lower("Plan 2"), "plan 2");
  EXPECT_EQ(text::upper(""), "");
  // An invalid byte becomes the replacement character, never a crash.
  EXPECT_EQ(text::lower(std::string_view("A\xff", 2)), "a\uFFFD");
}

}  // namespace
}  // namespace varkel_shell
