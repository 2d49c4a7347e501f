import QtQuick
import QtTest
import Varkel

// The views read one state and speak only through the shell, which records here.
Item {
    id: top
    width: 800
    height: 600

    QtObject {
        id: recording
        property var calls: []
        function selectTab(index) { calls.push("selectTab " + index) }
        function loginGoogle() { calls.push("loginGoogle") }
        function loginShowEmail() { calls.push("loginShowEmail") }
        function loginProvider(name) { calls.push("loginProvider " + name) }
    }

    ListModel {
        id: tabs
        ListElement { title: ""; isHome: true }
        ListElement { title: "Plan"; isHome: false }
    }

    QtObject {
        id: state
        property bool signedIn: false
        property bool googleLoginEnabled: true
        property bool yandexLoginEnabled: false
        property bool vkLoginEnabled: true
        property var tabs: tabs
        property int activeTab: 0
    }

    Component {
        id: signInComponent
        SignInScreen { width: 800; height: 600 }
    }
    Component {
        id: stripComponent
        TabStrip { width: 800 }
    }

    TestCase {
        name: "Views"
        when: windowShown

        function init() { recording.calls = [] }

        function test_sign_in_offers_the_providers_the_state_names() {
            const screen = createTemporaryObject(signInComponent, top, {shellState: state, shell: recording})
            verify(findChild(screen, "googleButton").visible)
            verify(!findChild(screen, "yandexButton").visible)
            verify(findChild(screen, "vkButton").visible)
            state.googleLoginEnabled = false
            verify(!findChild(screen, "googleButton").visible)
            state.googleLoginEnabled = true
            mouseClick(findChild(screen, "vkButton"))
            mouseClick(findChild(screen, "googleButton"))
            compare(recording.calls, ["loginProvider vk", "loginGoogle"])
        }

        function test_tab_strip_starts_with_home_and_selects_through_the_shell() {
            const strip = createTemporaryObject(stripComponent, top, {shellState: state, shell: recording})
            const home = findChild(strip, "tab0")
            compare(home.text, "Home")
            compare(findChild(strip, "tab1").text, "Plan")
            mouseClick(findChild(strip, "tab1"))
            compare(recording.calls, ["selectTab 1"])
            verify(home.checked, "the strip follows the state, not the click")
            verify(!findChild(strip, "tab1").checked)
        }
    }
}
