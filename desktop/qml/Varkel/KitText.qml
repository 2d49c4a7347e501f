import QtQuick

// Text of the kit: a caller's string always as plain text, never as markup.
Text {
    textFormat: Text.PlainText
    color: Style.normal
    font.family: Style.family
    font.pixelSize: 13
    lineHeight: 1.3
    verticalAlignment: Text.AlignVCenter
}
