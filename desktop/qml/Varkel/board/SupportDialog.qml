import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// The problem report: three answers, the board's link or not, up to five files, what goes with
// the report, the outcome of the last try, and the buttons that send it or give up. File names
// and the outcome are plain text.
ModalCard {
    id: modal

    // The form as the board panels' state gives it.
    required property var form
    readonly property var attachments: form.attachments ?? []
    readonly property bool sending: form.sending === true
    readonly property int maxAttachments: 5

    component Label: KitText {
        font.bold: true
    }

    component Answer: Column {
        id: answer

        property string label: ""
        property alias placeholder: input.placeholderText
        property alias tag: input.tag
        property string value: ""

        width: parent.width
        spacing: 6

        Label { text: answer.label }
        ModalInput {
            id: input
            objectName: answer.objectName + "Input"
            canSubmit: false
            font.pixelSize: 14
            text: answer.value
        }
    }

    title: "Сообщить о проблеме"
    subtitle: "Опишите ситуацию. Мы приложим технический контекст и отправим обращение в поддержку."
    closeTag: "SupportReportClose"

    Column {
        width: parent.width
        spacing: 14

        Answer {
            objectName: "what"
            label: "Что вы делали перед проблемой?"
            placeholder: "Например: перенёс стикер в layout и обновил доску"
            tag: "SupportReportWhat"
            value: modal.form.what ?? ""
        }
        Answer {
            objectName: "expected"
            label: "Что ожидали получить?"
            placeholder: "Как должно было работать?"
            tag: "SupportReportExpected"
            value: modal.form.expected ?? ""
        }
        Answer {
            objectName: "actual"
            label: "Что получили?"
            placeholder: "Что пошло не так?"
            tag: "SupportReportActual"
            value: modal.form.actual ?? ""
        }

        KitButton {
            id: linkToggle
            objectName: "linkToggle"
            width: parent.width
            padding: 12
            look: Style.modalField(lit)
            tag: "SupportReportLinkToggle"
            contentItem: Row {
                spacing: 4
                Label {
                    objectName: "linkChoice"
                    text: modal.form.includeLink ? "Ссылка на доску: приложить" : "Ссылка на доску: не прикладывать"
                }
                KitText {
                    objectName: "boardUrl"
                    width: linkToggle.availableWidth - x
                    elide: Text.ElideMiddle
                    font.pixelSize: 12
                    color: Style.secondary
                    text: modal.form.boardUrl ? modal.form.boardUrl : "Текущая вкладка не является доской"
                }
            }
        }

        Rectangle {
            width: parent.width
            height: files.implicitHeight + 24
            radius: 12
            color: "#FAFAFB"
            border.color: "#E5E7EB"
            border.width: 1

            Column {
                id: files
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 8

                Item {
                    width: parent.width
                    height: attach.height

                    Label {
                        objectName: "attachmentCount"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Вложения: " + modal.attachments.length + " / " + modal.maxAttachments
                    }
                    ModalButton {
                        id: attach
                        objectName: "attach"
                        anchors.right: parent.right
                        label: "Добавить файл"
                        enabled: !modal.sending && modal.attachments.length < modal.maxAttachments
                        tag: "SupportReportAttach"
                    }
                }
                Repeater {
                    model: modal.attachments
                    Item {
                        id: file
                        required property string modelData
                        required property int index
                        objectName: "attachment-" + index
                        width: parent.width
                        height: remove.height

                        KitText {
                            objectName: "attachmentName"
                            anchors.left: parent.left
                            anchors.right: remove.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            elide: Text.ElideMiddle
                            font.pixelSize: 12
                            color: Style.secondary
                            text: file.modelData
                        }
                        KitButton {
                            id: remove
                            objectName: "removeAttachment"
                            anchors.right: parent.right
                            topPadding: 2
                            bottomPadding: 2
                            leftPadding: 6
                            rightPadding: 6
                            look: Style.look(lit ? Style.hover : "transparent", Style.secondary, "transparent", 0, 6)
                            tag: "SupportReportRemoveAttachment"
                            payload: file.index
                            contentItem: KitText {
                                text: "×"
                                font.pixelSize: 14
                                color: Style.secondary
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            width: parent.width
            height: note.implicitHeight + 24
            radius: 12
            color: "#F6F6F7"
            KitText {
                id: note
                x: 12
                y: 12
                width: parent.width - 24
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Style.secondary
                text: "Автоматически приложим: Desktop, ОС, архитектуру, версию приложения, текущую доску, пользователя и масштаб."
            }
        }

        Rectangle {
            objectName: "supportStatus"
            visible: (modal.form.status ?? "") !== ""
            width: parent.width
            height: status.implicitHeight + 20
            radius: 10
            color: "#F1F5F9"
            KitText {
                id: status
                objectName: "supportStatusText"
                x: 10
                y: 10
                width: parent.width - 20
                wrapMode: Text.Wrap
                text: modal.form.status ?? ""
            }
        }

        Row {
            anchors.right: parent.right
            spacing: 10

            ModalButton {
                objectName: "supportCancel"
                label: "Отмена"
                tag: "SupportReportClose"
            }
            ModalButton {
                objectName: "supportSend"
                primary: true
                label: modal.sending ? "Отправляем…" : "Отправить"
                enabled: modal.form.canSubmit === true && !modal.sending
                tag: "SupportReportSubmit"
            }
        }
    }
}
