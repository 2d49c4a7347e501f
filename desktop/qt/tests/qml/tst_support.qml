import QtQuick
import QtTest
import Varkel

// The problem report's dialog, read from the board panels' form and speaking through the
// recording shell.
Item {
    id: top
    width: 700
    height: 900

    QtObject {
        id: panels
        property var support: ({})
    }

    function formOf(changes) {
        const base = {what: "", expected: "", actual: "", includeLink: true, boardUrl: "https://a/board/b-roadmap",
                      attachments: [], canSubmit: false, sending: false, status: ""}
        return Object.assign(base, changes)
    }

    Component {
        id: dialogComponent
        SupportDialog {
            form: panels.support
        }
    }

    TestCase {
        name: "SupportDialog"
        when: windowShown

        function init() {
            recorder.clear()
        }

        // A press that no enabled control takes lands on the card, which keeps it from the backdrop.
        function sent() {
            return recorder.messages.filter(message => message !== "Tick")
        }

        function made(changes) {
            panels.support = formOf(changes)
            const dialog = createTemporaryObject(dialogComponent, top)
            waitForRendering(dialog)
            return dialog
        }

        function test_every_control_sends_its_message() {
            const dialog = made({attachments: ["shot.png", "clip.mp4"], canSubmit: true})
            for (const [name, key] of [["whatInput", Qt.Key_A], ["expectedInput", Qt.Key_B], ["actualInput", Qt.Key_C]]) {
                findChild(dialog, name).forceActiveFocus()
                keyClick(key)
            }
            mouseClick(findChild(dialog, "linkToggle"))
            mouseClick(findChild(dialog, "attach"))
            mouseClick(findChild(findChild(dialog, "attachment-1"), "removeAttachment"))
            mouseClick(findChild(dialog, "supportSend"))
            mouseClick(findChild(dialog, "supportCancel"))
            mouseClick(findChild(dialog, "close"))
            compare(recorder.messages, ["SupportReportWhat a", "SupportReportExpected b", "SupportReportActual c",
                                        "SupportReportLinkToggle", "SupportReportAttach", "SupportReportRemoveAttachment 1",
                                        "SupportReportSubmit", "SupportReportClose", "SupportReportClose"])
            compare(findChild(findChild(dialog, "attachment-0"), "attachmentName").text, "shot.png")
        }

        function test_five_files_fill_the_list_and_nothing_sends_without_an_answer() {
            const dialog = made({attachments: ["a", "b", "c", "d", "Файл"]})
            compare(findChild(dialog, "attachmentCount").text, "Вложения: 5 / 5")
            const attach = findChild(dialog, "attach")
            verify(!attach.enabled)
            const send = findChild(dialog, "supportSend")
            verify(!send.enabled)
            mouseClick(attach)
            mouseClick(send)
            compare(sent(), [])
        }

        function test_while_sending_the_button_says_so_and_sends_nothing_more() {
            const dialog = made({attachments: ["a"], canSubmit: true, sending: true})
            const send = findChild(dialog, "supportSend")
            compare(send.label, "Отправляем…")
            verify(!send.enabled)
            verify(!findChild(dialog, "attach").enabled)
            mouseClick(send)
            mouseClick(findChild(dialog, "supportCancel"))
            compare(sent(), ["SupportReportClose"])
        }

        function test_the_link_row_and_the_outcome_follow_the_form() {
            const dialog = made({})
            compare(findChild(dialog, "linkChoice").text, "Ссылка на доску: приложить")
            compare(findChild(dialog, "boardUrl").text, "https://a/board/b-roadmap")
            verify(!findChild(dialog, "supportStatus").visible)
            panels.support = formOf({includeLink: false, boardUrl: "", status: "Не удалось отправить обращение: <b>x</b>"})
            compare(findChild(dialog, "linkChoice").text, "Ссылка на доску: не прикладывать")
            compare(findChild(dialog, "boardUrl").text, "Текущая вкладка не является доской")
            verify(findChild(dialog, "supportStatus").visible)
            const status = findChild(dialog, "supportStatusText")
            compare(status.text, "Не удалось отправить обращение: <b>x</b>")
            compare(status.textFormat, Text.PlainText)
        }
    }
}
