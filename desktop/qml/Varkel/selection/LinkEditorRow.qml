import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// The link of the one selected element: its input takes the focus when the row opens; "Удалить"
// only when the element already has a link. `editor` is {input, removable}.
Panel {
    id: row

    property var editor: ({input: "", removable: false})

    implicitWidth: content.implicitWidth + 20
    implicitHeight: content.implicitHeight + 20

    Component.onCompleted: input.forceActiveFocus()

    Row {
        id: content
        x: 10
        y: 10
        spacing: 8
        SmallInput {
            id: input
            objectName: "sel-link-input"
            anchors.verticalCenter: parent.verticalCenter
            width: 220
            padding: 6
            placeholderText: "https://..."
            text: row.editor.input
            tag: "SelLinkInput"
            submitTag: "SelLinkApply"
        }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            ModalButton {
                id: save
                objectName: "save"
                topPadding: 5
                bottomPadding: 5
                leftPadding: 12
                rightPadding: 12
                primary: true
                tag: "SelLinkApply"
                contentItem: KitText {
                    text: "Сохранить"
                    color: save.look.foreground
                    font.pixelSize: 12
                }
            }
            ModalButton {
                id: remove
                objectName: "remove"
                visible: row.editor.removable
                topPadding: 5
                bottomPadding: 5
                leftPadding: 12
                rightPadding: 12
                tag: "SelLinkClear"
                contentItem: KitText {
                    text: "Удалить"
                    color: remove.look.foreground
                    font.pixelSize: 12
                }
            }
        }
    }
}
