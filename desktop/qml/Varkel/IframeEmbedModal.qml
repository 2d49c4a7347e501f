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
    // Opened, the editor takes the keys at once.
    onVisibleChanged: if (visible) editor.forceActiveFocus()

    Column {
        width: parent.width
        spacing: 12

        EmbedCodeField {
            id: editor
            objectName: "iframe-embed-editor"
            width: parent.width
            height: 118
            placeholderText: "Вставьте iframe код для встраивания или ссылку"
            content: modal.shellState.embedEditor.content
        }

        KitText {
            objectName: "embedError"
            width: parent.width
            visible: modal.shellState.embedEditor.error !== ""
            wrapMode: Text.Wrap
            text: modal.shellState.embedEditor.error
            color: "#C02B2B"
        }

        Row {
            spacing: 10

            ModalButton {
                objectName: "embedSubmit"
                label: "Встроить"
                primary: true
                enabled: modal.shellState.embedEditor.content.trim() !== ""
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
