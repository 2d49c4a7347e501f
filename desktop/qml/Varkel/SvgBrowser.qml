pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Varkel // the singletons made in C++: Shell, Kit

// The icon and emoji browser of the "svg" tool: the two sets' tabs, the search, what is
// happening, and the matching previews in rows of six, each placing its icon.
Column {
    id: browser

    required property var shellState

    spacing: 8

    Row {
        spacing: 4

        PickButton {
            objectName: "iconsTab"
            label: "Иконки"
            topPadding: 5
            bottomPadding: 5
            leftPadding: 14
            rightPadding: 14
            selected: !browser.shellState.boardScreen.svgEmoji
            tag: "SvgSetPick"
            payload: false
        }
        PickButton {
            objectName: "emojiTab"
            label: "Эмодзи"
            topPadding: 5
            bottomPadding: 5
            leftPadding: 14
            rightPadding: 14
            selected: browser.shellState.boardScreen.svgEmoji
            tag: "SvgSetPick"
            payload: true
        }
    }
    TextField {
        objectName: "svgSearch"
        width: 228
        padding: 6
        placeholderText: "Поиск…"
        text: browser.shellState.boardScreen.svgQuery
        font.family: Style.family
        font.pixelSize: 13
        onTextEdited: Shell.send("SvgQuery", text)
    }
    KitText {
        objectName: "svgStatus"
        visible: text !== ""
        text: browser.shellState.boardScreen.svgStatus
        font.pixelSize: 12
    }
    GridView {
        objectName: "svgGrid"
        width: 248
        height: 300
        clip: true
        cellWidth: 40
        cellHeight: 40
        model: browser.shellState.boardScreen.svgCells
        boundsBehavior: Flickable.StopAtBounds

        delegate: KitButton {
            id: cell

            required property var modelData

            padding: 4
            look: Style.pick(false, lit)
            tag: "SvgPlace"
            payload: modelData.name
            contentItem: Item {
                implicitWidth: 28
                implicitHeight: 28

                Image {
                    anchors.fill: parent
                    // qmllint disable type
                    sourceSize: Qt.size(56, 56)
                    // qmllint enable type
                    source: cell.modelData.image
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                }
            }
        }
    }
}
