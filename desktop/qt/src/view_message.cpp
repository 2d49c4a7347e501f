/*
 * Builds shell messages from what the views send: a tag's name and a loosely typed script value.
 * The name is looked up in the shell's catalogue, which also says what kind of payload the tag
 * carries. The value is then read strictly as that kind by small readers that return nothing on a
 * mismatch. The outcome is either a complete message or an error that can be described in words,
 * so a bad payload is reported and never replaced by a default.
 */
#include <varkel_desktop_qt/view_message.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <QJSValue>
#include <QPointF>
#include <QSizeF>
#include <QVariantMap>

#include <varkel_shell/share.hpp>

namespace varkel_desktop_qt {
namespace {

using varkel_shell::Message;
using varkel_shell::PayloadType;
using varkel_shell::Tag;
using Made = std::expected<Message, ViewMessageError>;

// An object a view kept in a property arrives as the script's own value; its fields are read
// as those of an object written in the call.
QVariant plain(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<QJSValue>()) return value.value<QJSValue>().toVariant();
  return value;
}

// Script undefined arrives as an invalid variant and null as a null one; both mean that no value
// was given.
bool absent(const QVariant& value) { return !value.isValid() || value.isNull(); }

std::optional<QString> string_of(const QVariant& value) {
  // The type is checked because toString alone would also turn a number such as 5 into the text
  // "5".
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  return value.toString();
}

std::optional<double> number_of(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
      return value.toDouble();
    default:
      return std::nullopt;
  }
}

// A whole number within [low, high]; JavaScript hands every number over as a double.
template <class T>
std::optional<T> whole_of(const QVariant& value, double low, double high) {
  // 3.0 passes as 3, while 3.5, infinity and not-a-number are refused. The range test must precede
  // the cast, which is undefined for a value that T cannot hold, so callers have to pass bounds
  // that fit T.
  const auto number = number_of(value);
  if (!number || !std::isfinite(*number) || std::trunc(*number) != *number || *number < low || *number > high)
    return std::nullopt;
  return static_cast<T>(*number);
}

std::optional<std::size_t> index_of(const QVariant& value) {
  // The upper bound is 2^53; up to there a double holds every whole number exactly, and beyond it
  // neighbouring numbers merge.
  return whole_of<std::size_t>(value, 0.0, 9007199254740992.0);
}

// A whole number given as decimal text, the whole 64-bit range.
std::optional<std::uint64_t> decimal_of(const QVariant& value) {
  const auto text = string_of(value);
  if (!text) return std::nullopt;
  bool ok = false;
  const qulonglong number = text->toULongLong(&ok, 10);
  // toULongLong also accepts a leading plus sign or space, so the first character must be a digit:
  // "42" passes, "+42" does not. A number beyond 64 bits clears ok. The emptiness test guards
  // front().
  if (!ok || text->isEmpty() || !text->front().isDigit()) return std::nullopt;
  return static_cast<std::uint64_t>(number);
}

std::optional<QVariantMap> fields_of(const QVariant& value) {
  // An object literal that a view passes on reaches the shell as the engine's value.
  if (value.metaType() == QMetaType::fromType<QJSValue>()) return fields_of(value.value<QJSValue>().toVariant());
  // Only a map has named fields; an array or a bare value is refused.
  if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
  return value.toMap();
}

// A Qt point or size is read by position, and the two names are used only for a map. A missing
// field comes out of the map as an invalid variant, which number_of refuses, so half a pair is
// never accepted.
std::optional<std::pair<float, float>> pair_of(const QVariant& value, const char* first, const char* second) {
  if (value.typeId() == QMetaType::QPointF || value.typeId() == QMetaType::QPoint) {
    const auto point = value.toPointF();
    return std::pair{static_cast<float>(point.x()), static_cast<float>(point.y())};
  }
  if (value.typeId() == QMetaType::QSizeF || value.typeId() == QMetaType::QSize) {
    const auto size = value.toSizeF();
    return std::pair{static_cast<float>(size.width()), static_cast<float>(size.height())};
  }
  const auto fields = fields_of(value);
  if (!fields) return std::nullopt;
  const auto a = number_of(fields->value(QString::fromLatin1(first)));
  const auto b = number_of(fields->value(QString::fromLatin1(second)));
  if (!a || !b) return std::nullopt;
  return std::pair{static_cast<float>(*a), static_cast<float>(*b)};
}

// Both fields must be present and be text; other fields in the map are ignored.
std::optional<std::pair<std::string, std::string>> strings_of(const QVariant& value, const char* first,
                                                              const char* second) {
  const auto fields = fields_of(value);
  if (!fields) return std::nullopt;
  const auto a = string_of(fields->value(QString::fromLatin1(first)));
  const auto b = string_of(fields->value(QString::fromLatin1(second)));
  if (!a || !b) return std::nullopt;
  return std::pair{a->toStdString(), b->toStdString()};
}

// The message of a tag whose payload has the C++ type at Payload's index I.
template <std::size_t I, class T>
Made with(Tag tag, T value) {
  // The alternative is picked by index and not by type, so the many kinds that start from the same
  // text cannot be confused. If the shell refuses this payload for the tag, the caller sees
  // WrongKind.
  if (auto message = Message::of(tag, varkel_shell::Payload(std::in_place_index<I>, std::move(value)))) return *message;
  return std::unexpected(ViewMessageError::WrongKind);
}

// This relies on PayloadType listing its kinds in the order of Payload's alternatives; the two
// must be changed together.
template <PayloadType P>
constexpr std::size_t at = static_cast<std::size_t>(P);

// Reads the payload as the one kind the tag carries. The caller has already unwrapped a script
// value at the top level, so the type tests below see ordinary variants.
Made made(Tag tag, PayloadType type, const QVariant& payload) {
  const auto wrong = std::unexpected(ViewMessageError::WrongKind);
  switch (type) {
    case PayloadType::None:
      // A tag without a payload refuses one that is given, so a view's mistaken argument is
      // reported and not silently dropped.
      if (!absent(payload)) return wrong;
      return with<at<PayloadType::None>>(tag, std::monostate{});
    case PayloadType::Text:
      if (auto text = string_of(payload)) return with<at<PayloadType::Text>>(tag, varkel_shell::Text{text->toStdString()});
      return wrong;
    case PayloadType::Color:
      if (auto text = string_of(payload))
        return with<at<PayloadType::Color>>(tag, varkel_shell::Color{text->toStdString()});
      return wrong;
    case PayloadType::Id:
      if (auto text = string_of(payload)) return with<at<PayloadType::Id>>(tag, varkel_shell::Id{text->toStdString()});
      return wrong;
    case PayloadType::Option:
      if (auto text = string_of(payload)) return with<at<PayloadType::Option>>(tag, varkel_shell::Option{text->toStdString()});
      return wrong;
    case PayloadType::MaybeOption:
      // Absent is a valid answer here and gives an empty option. A value of another type is still
      // an error and does not count as empty.
      if (absent(payload)) return with<at<PayloadType::MaybeOption>>(tag, varkel_shell::MaybeOption{});
      if (auto text = string_of(payload))
        return with<at<PayloadType::MaybeOption>>(tag, varkel_shell::MaybeOption{text->toStdString()});
      return wrong;
    case PayloadType::MaybeText:
      if (absent(payload)) return with<at<PayloadType::MaybeText>>(tag, varkel_shell::MaybeText{});
      if (auto text = string_of(payload)) return with<at<PayloadType::MaybeText>>(tag, text->toStdString());
      return wrong;
    case PayloadType::Rgb:
      if (const auto fields = fields_of(payload)) {
        // Each channel must be a whole number from 0 to 255: 256 or 12.5 is refused, not clamped
        // or rounded, and so is a missing channel.
        const auto r = whole_of<std::uint8_t>(fields->value(QStringLiteral("r")), 0, 255);
        const auto g = whole_of<std::uint8_t>(fields->value(QStringLiteral("g")), 0, 255);
        const auto b = whole_of<std::uint8_t>(fields->value(QStringLiteral("b")), 0, 255);
        if (r && g && b) return with<at<PayloadType::Rgb>>(tag, varkel_shell::Rgb{*r, *g, *b});
      }
      return wrong;
    case PayloadType::I32:
      // Both 32-bit limits are exact as doubles, so the comparison is precise at the edges.
      if (auto value = whole_of<std::int32_t>(payload, std::numeric_limits<std::int32_t>::min(),
                                              std::numeric_limits<std::int32_t>::max()))
        return with<at<PayloadType::I32>>(tag, *value);
      return wrong;
    case PayloadType::I64:
      // The range stops at 2^53 on either side, although the type could hold more, because the
      // number arrives as a double.
      if (auto value = whole_of<std::int64_t>(payload, -9007199254740992.0, 9007199254740992.0))
        return with<at<PayloadType::I64>>(tag, *value);
      return wrong;
    case PayloadType::F32:
      if (auto value = number_of(payload)) return with<at<PayloadType::F32>>(tag, static_cast<float>(*value));
      return wrong;
    case PayloadType::Flag:
      // Only a real boolean counts; 0, 1 and "true" are refused.
      if (payload.typeId() == QMetaType::Bool) return with<at<PayloadType::Flag>>(tag, payload.toBool());
      return wrong;
    case PayloadType::Index:
      if (auto value = index_of(payload)) return with<at<PayloadType::Index>>(tag, *value);
      return wrong;
    case PayloadType::MaybeIndex:
      if (absent(payload)) return with<at<PayloadType::MaybeIndex>>(tag, std::optional<std::size_t>{});
      if (auto value = index_of(payload)) return with<at<PayloadType::MaybeIndex>>(tag, std::optional(*value));
      return wrong;
    case PayloadType::SyncedId:
      // A number is tried first and reaches up to 2^53. Larger ids must come as decimal text:
      // 9007199254740993 has no exact double, but the text "9007199254740993" keeps its last
      // digit. The order does not matter for the result, since each reader refuses the other's
      // type.
      if (auto value = index_of(payload)) return with<at<PayloadType::SyncedId>>(tag, varkel_shell::SyncedId{*value});
      if (auto value = decimal_of(payload)) return with<at<PayloadType::SyncedId>>(tag, varkel_shell::SyncedId{*value});
      return wrong;
    case PayloadType::Vec2:
      if (auto xy = pair_of(payload, "x", "y")) return with<at<PayloadType::Vec2>>(tag, varkel_shell::Vec2{xy->first, xy->second});
      return wrong;
    case PayloadType::LinePick:
      if (const auto fields = fields_of(payload)) {
        const auto kind = string_of(fields->value(QStringLiteral("kind")));
        const QVariant arrow = fields->value(QStringLiteral("arrow"));
        // Both fields are required; a missing arrow is not read as false.
        if (kind && arrow.typeId() == QMetaType::Bool)
          return with<at<PayloadType::LinePick>>(tag, varkel_shell::LinePick{kind->toStdString(), arrow.toBool()});
      }
      return wrong;
    case PayloadType::GridSize:
      if (const auto fields = fields_of(payload)) {
        // Rows and columns each run from 1 to 8, so 3 by 8 is accepted, and 0 by 3 or 3 by 9 is
        // refused.
        const auto rows = whole_of<std::int32_t>(fields->value(QStringLiteral("rows")), 1, 8);
        const auto cols = whole_of<std::int32_t>(fields->value(QStringLiteral("cols")), 1, 8);
        if (rows && cols) return with<at<PayloadType::GridSize>>(tag, varkel_shell::GridSize{*rows, *cols});
      }
      return wrong;
    case PayloadType::Size:
      if (auto wh = pair_of(payload, "width", "height"))
        return with<at<PayloadType::Size>>(tag, varkel_shell::Size{wh->first, wh->second});
      return wrong;
    case PayloadType::ProjOpt:
      if (auto fields = strings_of(payload, "id", "name"))
        return with<at<PayloadType::ProjOpt>>(tag, varkel_shell::ProjOpt{fields->first, fields->second});
      return wrong;
    case PayloadType::BoardRef:
      if (auto fields = strings_of(payload, "id", "title"))
        return with<at<PayloadType::BoardRef>>(tag, varkel_shell::BoardRef{fields->first, fields->second});
      return wrong;
    case PayloadType::EditorAction:
      if (auto text = string_of(payload))
        return with<at<PayloadType::EditorAction>>(tag, varkel_shell::EditorAction{text->toStdString()});
      return wrong;
    case PayloadType::VisOpt:
      // The text must match exactly, including case: "private" is accepted and "Private" is not.
      if (payload == QVariant(QStringLiteral("private"))) return with<at<PayloadType::VisOpt>>(tag, varkel_shell::VisOpt::Private);
      if (payload == QVariant(QStringLiteral("public"))) return with<at<PayloadType::VisOpt>>(tag, varkel_shell::VisOpt::Public);
      return wrong;
    case PayloadType::SortBy:
      if (payload == QVariant(QStringLiteral("newest"))) return with<at<PayloadType::SortBy>>(tag, varkel_shell::SortBy::NewestFirst);
      if (payload == QVariant(QStringLiteral("oldest"))) return with<at<PayloadType::SortBy>>(tag, varkel_shell::SortBy::OldestFirst);
      if (payload == QVariant(QStringLiteral("name"))) return with<at<PayloadType::SortBy>>(tag, varkel_shell::SortBy::ByName);
      return wrong;
    case PayloadType::ShareRole:
      if (auto text = string_of(payload)) {
        // Two things can fail here, the payload not being text and the text not naming a role, and
        // both end in WrongKind.
        if (const auto role = varkel_shell::parse_role(text->toStdString()))
          return with<at<PayloadType::ShareRole>>(tag, *role);
      }
      return wrong;
    case PayloadType::ShareAccess:
      if (auto text = string_of(payload)) {
        if (const auto access = varkel_shell::parse_access(text->toStdString()))
          return with<at<PayloadType::ShareAccess>>(tag, *access);
      }
      return wrong;
    case PayloadType::MemberRole:
      if (auto fields = strings_of(payload, "userId", "role")) {
        // The role is parsed before the message is made, so a member is never sent with a role the
        // shell does not know.
        if (const auto role = varkel_shell::parse_role(fields->second))
          return with<at<PayloadType::MemberRole>>(tag, varkel_shell::MemberRole{fields->first, *role});
      }
      return wrong;
    case PayloadType::OAuthProvider:
      if (payload == QVariant(QStringLiteral("yandex")))
        return with<at<PayloadType::OAuthProvider>>(tag, varkel_shell::OAuthProvider::Yandex);
      if (payload == QVariant(QStringLiteral("vk")))
        return with<at<PayloadType::OAuthProvider>>(tag, varkel_shell::OAuthProvider::Vk);
      return wrong;
    // The tag exists, but its kind of payload has no case above. A new payload kind therefore
    // stays closed to views until a case is added for it.
    default:
      return std::unexpected(ViewMessageError::NotFromViews);
  }
}

}  // namespace

// The views returned point at string literals, so they stay valid for the life of the program.
std::string_view describe(ViewMessageError error) {
  switch (error) {
    case ViewMessageError::UnknownTag:
      return "no message has that name";
    case ViewMessageError::WrongKind:
      return "the payload is not of the kind the message carries";
    case ViewMessageError::NotFromViews:
      return "views do not send messages of that kind";
  }
  return "unknown error";
}

std::expected<Message, ViewMessageError> view_message(const QString& tag, const QVariant& payload) {
  const auto name = tag.toStdString();
  for (std::size_t i = 0; i < varkel_shell::kCatalogue.size(); ++i) {
    const auto& entry = varkel_shell::kCatalogue[i];
    // The entry's position serves as the tag's value, so the catalogue must keep the order of the
    // Tag enumeration. An entry out of place would send a different message under this name.
    if (entry.name == name) return made(static_cast<Tag>(i), entry.payload, plain(payload));
  }
  // The whole catalogue was searched without an exact match; the payload is not looked at in this
  // case.
  return std::unexpected(ViewMessageError::UnknownTag);
}

}  // namespace varkel_desktop_qt
