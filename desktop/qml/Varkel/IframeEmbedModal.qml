import QtQuick
import QtQuick.Controls
import Varkel // the singletons made in C++: Shell, Kit

// The embed-code editor: a link or an iframe's code to place on the board.
ModalCard {
    id: modal

    required property var shellState

    title: "Встроить iFrame код"
    subtitle: "Добавьте ссылку или готовый iframe-код"
    closeTag: "IframeEmbedClose"

    Column {
        width: parent.width
        spacing: 12

        TextArea {
            id: editor

            objectName: "iframe-embed-editor"
            width: parent.width
            height: 118
            padding: 12
            font.pixelSize: 16
            font.family: Style.family
            wrapMode: TextEdit.Wrap
            placeholderText: "Вставьте iframe код для встраивания или ссылку"
            text: modal.shellState.embedEditorContent
            // Only the user's edits: the state's own text coming back is no edit.
            onTextChanged: {
                if (text !== modal.shellState.embedEditorContent)
                    Shell.send("IframeEmbedEdit", text)
            }
            background: Rectangle {
                radius: 10
                color: "white"
                border.color: Style.fieldBorder
                border.width: 1
            }
        }

        KitText {
            objectName: "embedError"
            width: parent.width
            visible: modal.shellState.embedError !== ""
            wrapMode: Text.Wrap
            text: modal.shellState.embedError
            color: "#C02B2B"
        }

        Row {
            spacing: 10

            ModalButton {
                objectName: "embedSubmit"
                label: "Встроить"
                primary: true
                enabled: modal.shellState.embedEditorContent.trim() !== ""
                tag: "IframeEmbedSubmit"
            }
            ModalButton {
                objectName: "embedCancel"
                label: "Отмена"
                tag: "IframeEmbedClose"
            }
        }
    }
}
