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
        function closeTab(index) { calls.push("closeTab " + index) }
        function tabHover(index) { calls.push("tabHover " + index) }
        function loginHideEmail() { calls.push("loginHideEmail") }
        function loginEmailInput(text) { calls.push("email " + text) }
        function loginPwInput(text) { calls.push("password " + text.length) }
        function loginSubmit() { calls.push("loginSubmit") }
        function openBoard(id, title) { calls.push("openBoard " + id + " " + title) }
        function createProjectOpen() { calls.push("createProjectOpen") }
        function createProjectName(text) { calls.push("createProjectName " + text) }
        function createProjectSubmit() { calls.push("createProjectSubmit") }
        function createProjectSel(id, name) { calls.push("createProjectSel " + id + " " + name) }
        function importPick() { calls.push("importPick") }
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
        property int hoveredTab: -1
        property bool checking: false
        property bool offline: false
        property bool loginEmailForm: false
        property bool loginBusy: false
        property string loginEmail: ""
        property string loginPassword: ""
        property string loginError: ""
        property var boards: boards
        property bool boardsLoaded: true
        property bool createProjectOpen: false
        property bool createProjectBusy: false
        property string createProjectName: ""
        property bool createBoardOpen: false
        property bool createBoardBusy: false
        property string createBoardName: ""
        property string createBoardProject: ""
        property bool importOpen: false
        property bool importBusy: false
        property string importProject: ""
        property string importFile: ""
        property var projectOptions: [{id: "p1", name: "Studio"}, {id: "p2", name: "Q3"}]
    }

    ListModel {
        id: boards
        ListElement { boardId: "b1"; title: "Roadmap"; hasThumb: false }
        ListElement { boardId: "b2"; title: "Sketches"; hasThumb: false }
    }

    Component {
        id: homeComponent
        HomeScreen { width: 800; height: 600 }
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

        function init() {
            recording.calls = []
            state.loginEmailForm = false
            state.loginBusy = false
            state.loginError = ""
            state.checking = false
            state.offline = false
            state.createProjectOpen = false
            state.createProjectBusy = false
            state.createBoardOpen = false
        }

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

        function test_board_tabs_close_through_the_shell_and_report_the_pointer() {
            const strip = createTemporaryObject(stripComponent, top, {shellState: state, shell: recording})
            verify(!findChild(strip, "close0").visible, "Home cannot be closed")
            const close = findChild(strip, "close1")
            verify(close.visible)
            compare(close.text, "×")
            mouseMove(findChild(strip, "tab1"))
            tryVerify(() => recording.calls.includes("tabHover 1"))
            mouseClick(close)
            compare(recording.calls.filter(c => !c.startsWith("tabHover")), ["closeTab 1"])
        }

        function test_email_form_submits_on_enter_and_shows_the_error_and_busy_state() {
            state.loginEmailForm = true
            const screen = createTemporaryObject(signInComponent, top, {shellState: state, shell: recording})
            verify(!findChild(screen, "googleButton").visible)
            const email = findChild(screen, "emailField")
            const password = findChild(screen, "passwordField")
            compare(password.echoMode, TextInput.Password)
            email.forceActiveFocus()
            keyClick(Qt.Key_A)
            password.forceActiveFocus()
            keyClick(Qt.Key_B)
            keyClick(Qt.Key_Return)
            compare(recording.calls, ["email a", "password 1", "loginSubmit"])
            verify(!findChild(screen, "loginError").visible)
            state.loginError = "login failed: HTTP 401 Unauthorized"
            verify(findChild(screen, "loginError").visible)
            state.loginBusy = true
            verify(!findChild(screen, "submitButton").enabled)
            verify(findChild(screen, "busy").visible)
        }

        function test_checking_hides_the_ways_in_and_says_when_offline() {
            state.checking = true
            const screen = createTemporaryObject(signInComponent, top, {shellState: state, shell: recording})
            verify(!findChild(screen, "emailButton").visible)
            verify(!findChild(screen, "offlineLine").visible)
            state.offline = true
            verify(findChild(screen, "offlineLine").visible)
        }

        // The width a string takes set as plain text in a font.
        function plainWidth(text, font) {
            const probe = createTemporaryQmlObject("import QtQuick; Text { textFormat: Text.PlainText }", top)
            probe.font = font
            probe.text = text
            return probe.implicitWidth
        }

        function test_titles_and_errors_that_look_like_markup_are_shown_as_typed() {
            tabs.setProperty(1, "title", "<b>x</b>")
            boards.setProperty(0, "title", "<b>x</b>")
            state.loginError = "<b>x</b>"
            const strip = createTemporaryObject(stripComponent, top, {shellState: state, shell: recording})
            const tab = findChild(strip, "tab1")
            compare(tab.contentItem.implicitWidth, plainWidth("<b>x</b>", tab.font))
            const home = createTemporaryObject(homeComponent, top, {shellState: state, shell: recording})
            const row = findChild(home, "board0")
            compare(row.contentItem.implicitWidth, plainWidth("<b>x</b>", row.font))
            const screen = createTemporaryObject(signInComponent, top, {shellState: state, shell: recording})
            const error = findChild(screen, "loginError")
            compare(error.contentWidth, plainWidth("<b>x</b>", error.font))
            tabs.setProperty(1, "title", "Plan")
            boards.setProperty(0, "title", "Roadmap")
        }

        function test_a_board_row_opens_its_board() {
            const home = createTemporaryObject(homeComponent, top, {shellState: state, shell: recording})
            const row = findChild(home, "board0")
            compare(row.text, "Roadmap")
            mouseClick(row)
            compare(recording.calls, ["openBoard b1 Roadmap"])
        }

        function test_the_creation_dialogs_follow_the_state_and_speak_through_the_shell() {
            const home = createTemporaryObject(homeComponent, top, {shellState: state, shell: recording})
            mouseClick(findChild(home, "createProjectButton"))
            compare(recording.calls, ["createProjectOpen"])
            verify(!findChild(home, "createProjectDialog").visible, "open once the state says so")
            state.createProjectOpen = true
            const name = findChild(home, "createProjectName")
            tryVerify(() => name.activeFocus)
            keyClick(Qt.Key_Q)
            keyClick(Qt.Key_Return)
            compare(recording.calls, ["createProjectOpen", "createProjectName q", "createProjectSubmit"])
            state.createProjectBusy = true
            verify(!findChild(home, "createProjectSubmit").enabled)
            state.createProjectOpen = false

            state.createBoardProject = "Studio"
            state.createBoardOpen = true
            const project = findChild(home, "createBoardProject")
            compare(project.displayText, "Studio")
            project.forceActiveFocus()
            keyClick(Qt.Key_Q)
            compare(recording.calls[recording.calls.length - 1], "createProjectSel p2 Q3")
        }
    }
}
