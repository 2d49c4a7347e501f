#pragma once
// A message a view names by its tag's name, with the payload as QML hands it over (undefined,
// null, a string, a number, a boolean, a point or size, an object of named fields), made into
// the catalogue's message when the payload is of the kind the tag carries.
#include <expected>
#include <string_view>

#include <QString>
#include <QVariant>

#include <varkel_shell/message.hpp>

namespace varkel_desktop_qt {

enum class ViewMessageError {
  UnknownTag,   // no message of that name in the catalogue
  WrongKind,    // the payload is not of the kind the tag carries
  NotFromViews, // the tag carries what only a task makes (results, bytes, lists)
};

[[nodiscard]] std::string_view describe(ViewMessageError error);

[[nodiscard]] std::expected<varkel_shell::Message, ViewMessageError> view_message(const QString& tag,
                                                                                  const QVariant& payload);

}  // namespace varkel_desktop_qt
