/*
 * Turns small values into what the interface shows: hexadecimal text into colours, and icons, font
 * ids and account messages into words. The words sit in constant tables that are scanned from the
 * front. A value that is not found or not readable is no error: the result is then an empty tip,
 * the name Roboto, no account text or a colour channel of 0.
 */
#include <varkel_shell/kit.hpp>

#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

namespace varkel_shell::kit {
namespace {

// Compared in this order; the first match wins.
constexpr std::array<std::pair<Icon, std::string_view>, 39> kTips{{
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
}};

// Ids on the left, shown names on the right. A font added elsewhere needs a row here, or
// font_label shows it as Roboto.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kFonts{{
    {"noto-sans", "Noto Sans"},
    {"times", "Times"},
    {"source-code-pro", "Source Code Pro"},
    {"roboto-condensed", "Roboto Condensed"},
    {"inter", "Inter"},
    {"open-sans", "Open Sans"},
    {"montserrat", "Montserrat"},
    {"oswald", "Oswald"},
    {"shantell-sans", "Shantell Sans"},
    {"comic-sans-ms", "Comic Sans MS"},
}};

// The fixed lines, picked by enum value; the text of a failure travels in the message itself and
// bypasses this table.
constexpr std::array<std::pair<AccountLine, std::string_view>, 4> kAccountLines{{
    {AccountLine::Saved, "Сохранено"},
    {AccountLine::PasswordTooShort, "Пароль не короче 8 символов"},
    {AccountLine::PasswordsDiffer, "Пароли не совпадают"},
    {AccountLine::PasswordChanged, "Пароль изменён"},
}};

// The channel of the two characters at an offset: 0 when they are missing or not hexadecimal.
float channel(std::string_view digits, std::size_t offset) {
  if (digits.size() < offset + 2) return 0.0F;
  const auto pair = digits.substr(offset, 2);
  std::uint8_t value = 0;
  // Two hexadecimal digits reach at most ff, which is 255, so the value fits its type.
  const auto [end, error] = std::from_chars(pair.data(), pair.data() + pair.size(), value, 16);
  // from_chars stops at the first character it cannot use and reports no error if it has read a
  // digit: "1g" gives 1 with end one character short. Hence the second test.
  if (error != std::errc{} || end != pair.data() + pair.size()) return 0.0F;
  return static_cast<float>(value) / 255.0F;
}

}  // namespace

Rgba color_from_hex(std::string_view text) {
  // Leading # signs are optional and skipped however many there are. A text with nothing else
  // gives npos, for which substr would throw.
  const auto start = text.find_first_not_of('#');
  const auto digits = start == std::string_view::npos ? std::string_view{} : text.substr(start);
  // "#ff8000" gives 1.0, 128 / 255 or about 0.502, and 0. A missing pair counts as 0, so an empty
  // text is black. Characters after the sixth are not read.
  return Rgba{channel(digits, 0), channel(digits, 2), channel(digits, 4), 1.0F};
}

// The view returned points at a string literal, so it stays valid after the call.
std::string_view tb_tip(Icon icon) {
  for (const auto& [listed, tip] : kTips)
    if (listed == icon) return tip;
  return {};
}

std::string_view font_label(std::string_view id) {
  for (const auto& [listed, label] : kFonts)
    if (listed == id) return label;
  return "Roboto";
}

std::optional<std::string> account_text(const std::optional<AccountMessage>& message) {
  if (!message) return std::nullopt;
  // A string is passed on as it is. Past this line the message must hold an AccountLine, since
  // std::get throws for another alternative.
  if (const auto* failure = std::get_if<std::string>(&*message)) return *failure;
  const auto line = std::get<AccountLine>(*message);
  for (const auto& [listed, text] : kAccountLines)
    if (listed == line) return std::string(text);
  // Reached by an AccountLine that has no row in the table.
  return std::nullopt;
}

}  // namespace varkel_shell::kit
