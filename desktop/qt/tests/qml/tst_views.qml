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
        function openBoard(id, title) { calls.push("openBoard " + id + " " + title) }
        function createProjectOpen() { calls.push("createProjectOpen") }
        function createProjectName(text) { calls.push("createProjectName " + text) }
        function createProjectSubmit() { calls.push("createProjectSubmit") }
        function createProjectSel(id, name) { calls.push("createProjectSel " + id + " " + name) }
        function importPick() { calls.push("importPick") }
    }

    QtObject {
        id: state
        property bool signedIn: false
        property bool googleLoginEnabled: true
        property bool yandexLoginEnabled: false
        property bool vkLoginEnabled: true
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

        // The width a string takes set as plain text in a font.
        function plainWidth(text, font) {
            const probe = createTemporaryQmlObject("import QtQuick; Text { textFormat: Text.PlainText }", top)
            probe.font = font
            probe.text = text
            return probe.implicitWidth
        }

        function test_board_titles_that_look_like_markup_are_shown_as_typed() {
            boards.setProperty(0, "title", "<b>x</b>")
            const home = createTemporaryObject(homeComponent, top, {shellState: state, shell: recording})
            const row = findChild(home, "board0")
            compare(row.contentItem.implicitWidth, plainWidth("<b>x</b>", row.font))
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
