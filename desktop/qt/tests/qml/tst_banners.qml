import QtQuick
import QtTest
import Varkel

// The outcome banners: green for a success, red for a failure, 72 below the top, each closed
// by its own message.
Item {
    id: testRoot
    width: 1000
    height: 700

    Component {
        id: bannerComponent
        StatusBanner {}
    }

    TestCase {
        name: "StatusBanner"
        when: windowShown

        function init() {
            recorder.clear()
        }

        function test_a_failure_is_red_and_a_success_green() {
            const failed = createTemporaryObject(bannerComponent, testRoot,
                                                 {text: "Не удалось отправить обращение: сеть", ok: false,
                                                  closeTag: "SupportMessageDismiss"})
            waitForRendering(failed)
            verify(Qt.colorEqual(findChild(failed, "bannerFill").color, "#FEF2F2"))
            verify(Qt.colorEqual(findChild(failed, "bannerText").color, "#7F1D1D"))
            compare(findChild(failed, "bannerBox").y, 72)
            mouseClick(findChild(failed, "bannerClose"))
            compare(recorder.messages, ["SupportMessageDismiss"])
            const done = createTemporaryObject(bannerComponent, testRoot, {text: "Готово", ok: true, closeTag: "StatusClear"})
            verify(Qt.colorEqual(findChild(done, "bannerFill").color, "#ECFDF5"))
            verify(Qt.colorEqual(findChild(done, "bannerFill").border.color, "#A7F3D0"))
            const none = createTemporaryObject(bannerComponent, testRoot, {text: ""})
            verify(!none.visible)
        }
    }
}
