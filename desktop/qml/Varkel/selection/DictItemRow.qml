import QtQuick
import QtQuick.Controls
import Varkel // the singletons made in C++: Shell, Kit

// One status or tag: its dot, label and check mark pick it; "•••" opens its editor (label,
// colour, deletion) beneath.
Column {
    id: row

    property string kind: "status"
    property var entry: ({id: "", label: "", color: "#64748B"})
    property bool selected: false
    property bool withCheck: false
    property var panel: ({editing: "", editorLabel: ""})
    readonly property string editorKey: row.kind + ":" + row.entry.id
    readonly property bool editing: row.panel.editing === row.editorKey

    width: parent ? parent.width : 230
    spacing: 2

    Row {
        width: row.width
        spacing: 2
        AbstractButton {
            id: pick
            objectName: "pick " + row.editorKey
            width: row.width - more.width - 2
            topPadding: 5
            bottomPadding: 5
            leftPadding: 10
            rightPadding: 10
            background: Rectangle { radius: 6; color: row.selected ? "#EEF1FF" : "transparent" }
            contentItem: Row {
                spacing: 8
                Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 12; height: 12; radius: 6; color: row.entry.color }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.entry.label
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: "#1A1C20"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.selected && row.withCheck
                    text: "✓"
                    font.pixelSize: 12
                    color: "#1F4FD6"
                }
            }
            onClicked: Shell.send(row.kind === "status" ? "SelTaskCardStatus" : "SelTaskCardTagToggle", row.entry.id)
        }
        AbstractButton {
            id: more
            objectName: "more " + row.editorKey
            anchors.verticalCenter: parent.verticalCenter
            topPadding: 5
            bottomPadding: 5
            leftPadding: 8
            rightPadding: 8
            background: Rectangle { radius: 6; color: "transparent" }
            contentItem: Text { text: "•••"; font.pixelSize: 11; color: "#6A707A" }
            onClicked: Shell.send("TcEditorOpen", row.editorKey)
        }
    }

    // Made only while open: a list may hold hundreds of rows. The loaded editor reaches the row
    // unbound, which this Qt's linter takes for unqualified reaches.
    // qmllint disable
    Loader {
        active: row.editing
        visible: active
        width: row.width
        sourceComponent: Rectangle {
            objectName: "editor " + row.editorKey
            width: row.width
            height: editor.implicitHeight + 16
            radius: 6
            color: "#F6F7F9"
            Column {
                id: editor
                x: 8
                y: 8
                spacing: 6
                SmallInput {
                    objectName: "editor label"
                    width: row.width - 16
                    placeholderText: "Название"
                    text: row.panel.editorLabel
                    padding: 5
                    tag: "TcEditorLabelInput"
                    submitTag: "TcEditorApplyLabel"
                }
                DictColorGrid { current: row.entry.color; tag: "TcEditorColor" }
                AbstractButton {
                    objectName: "delete " + row.editorKey
                    topPadding: 4
                    bottomPadding: 4
                    leftPadding: 8
                    rightPadding: 8
                    background: Rectangle { radius: 6; color: "transparent" }
                    contentItem: Text { text: "Удалить"; font.pixelSize: 12; color: "#DC2C2C" }
                    onClicked: Shell.send("TcEditorDelete")
                }
            }
        }
    }
    // qmllint enable
}
