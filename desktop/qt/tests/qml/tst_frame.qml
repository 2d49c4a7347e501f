import QtQuick
import QtTest
import Varkel

// The window's frame: the tab strip, the window's dialogs over everything and the sign-in page,
// by their pixels and by what they send through the recording shell.
Item {
    id: top
    width: 1000
    height: 700

    ListModel {
        id: boardTabs
        ListElement { title: "Home"; isHome: true }
        ListElement { title: "Plan"; isHome: false }
        ListElement { title: "Roadmap"; isHome: false }
    }

    ListModel {
        id: homeOnly
        ListElement { title: "Home"; isHome: true }
    }

    ListModel {
        id: noBoards
    }

    BoardStateFake {
        id: appState
        property QtObject auth: QtObject {
            property bool signedIn: true
            property bool googleEnabled: false
            property bool yandexEnabled: false
            property bool vkEnabled: false
        }
        property QtObject tabStrip: QtObject {
            property var tabs: boardTabs
            property int active: 1
            property int hovered: -1
        }
        property QtObject sharing: QtObject {
            property bool open: false
            property var dialog: ({isOwner: false, link: "http://a/board/b", snippet: "", search: "", results: [],
                                   inviteRole: "editor", linkAccess: "none", linkCopied: false, embedOpen: false,
                                   embedCopied: false, busy: false, members: []})
        }
        property QtObject embedEditor: QtObject {
            property bool open: false
            property string content: ""
            property string error: ""
        }
        property QtObject login: QtObject {
            property bool checking: false
            property bool offline: false
            property bool emailForm: false
            property bool busy: false
            property string email: ""
            property string password: ""
            property string error: ""
        }
        property var boards: noBoards
        property QtObject homeDialogs: QtObject {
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
            property var projectOptions: []
            property string createBoardVisibility: "private"
            property string importFileName: ""
            property bool renameOpen: false
            property bool renameIsProject: false
            property bool renameSaving: false
            property string renameText: ""
            property bool deleteBoardOpen: false
            property string deleteBoardId: ""
            property string deleteBoardTitle: ""
        }
        property QtObject homeUser: QtObject {
            property string name: "Гость"
            property string email: ""
            property string initial: "Г"
            property string avatar: ""
        }
        property QtObject homeMenus: QtObject {
            property bool accountOpen: false
            property bool boardOpen: false
            property string boardId: ""
            property string boardTitle: ""
            property point boardAt: Qt.point(8, 61)
            property bool boardFavorite: false
            property bool projectOpen: false
            property string projectId: ""
            property string projectName: ""
            property point projectAt: Qt.point(300, 200)
            property bool projectFavorite: false
        }
        property QtObject homePage: QtObject {
            property string page: "dashboard"
            property string openProjectId: ""
            property string openProjectName: ""
            property string boardSort: "newest"
            property string projectSort: "newest"
            property string boardFilterId: ""
            property string boardFilterName: "Все доски"
            property string boardsView: "grid"
            property string projectsView: "grid"
            property string section: "dashboard"
            property string search: ""
            property bool boardsLoaded: true
        }
        property var dashboardRecent: noBoards
        property var dashboardStarred: noBoards
        property var dashboardProjects: noBoards
        property var sectionBoards: noBoards
        property var sectionProjects: noBoards
        property var projectPageBoards: noBoards
        property QtObject settings: QtObject {
            property string displayName: ""
            property string firstName: ""
            property string lastName: ""
            property string passwordCurrent: ""
            property string passwordNew: ""
            property string passwordConfirm: ""
            property bool profileSaving: false
            property bool passwordSaving: false
            property bool profileSaveEnabled: false
            property bool passwordChangeEnabled: false
            property string profileStatus: ""
            property string passwordStatus: ""
        }
    }

    Component {
        id: stripComponent
        TabStrip { width: 800; shellState: appState }
    }
    Component {
        id: signInComponent
        SignInScreen { width: 800; height: 700; shellState: appState }
    }
    Component {
        id: mainComponent
        Main { width: 1000; height: 700; shellState: appState }
    }

    TestCase {
        name: "Frame"
        when: windowShown

        function init() {
            recorder.clear()
            appState.auth.signedIn = true
            appState.tabStrip.tabs = boardTabs
            appState.tabStrip.active = 1
            appState.tabStrip.hovered = -1
            appState.sharing.open = false
            appState.embedEditor.open = false
            appState.embedEditor.content = ""
            appState.login.checking = false
            appState.auth.googleEnabled = false
            appState.auth.yandexEnabled = false
            appState.auth.vkEnabled = false
            appState.login.emailForm = false
            appState.login.busy = false
            appState.login.error = ""
            boardTabs.setProperty(1, "title", "Plan")
        }

        function colourAt(image, x, y) {
            return String(image.pixel(x, y))
        }

        // The tab's colour a little inside its left edge and under its content.
        function tabColour(strip, index) {
            const tab = findChild(strip, "tab" + index)
            const at = tab.mapToItem(strip, 3, 3)
            return colourAt(grabImage(strip), at.x, at.y)
        }

        function test_home_alone_is_separator_home_separator_and_the_drag_area() {
            appState.tabStrip.tabs = homeOnly
            appState.tabStrip.active = 0
            const strip = createTemporaryObject(stripComponent, top)
            compare(strip.height, 38)
            const home = findChild(strip, "tab0")
            compare(home.width, 12 + 18 + 12)
            verify(!findChild(strip, "close0").visible)
            const drag = findChild(strip, "dragArea")
            compare(home.mapToItem(strip, 0, 0).x, 12 + 1)
            compare(drag.x, 12 + 1 + home.width + 1)
            compare(drag.width, strip.width - drag.x)
            const image = grabImage(strip)
            for (const x of [12, 12 + 1 + home.width])
                compare(colourAt(image, x, 19), "#d8d8d8")
            compare(colourAt(image, 4, 19), "#f5f5f5")
            compare(colourAt(image, drag.x + 10, 19), "#f5f5f5")
            mousePress(drag, 10, 10)
            mouseRelease(drag, 10, 10)
            mouseClick(home)
            home.forceActiveFocus()
            keyClick(Qt.Key_Space)
            compare(recorder.messages, ["TitleBarPress", "SelectTab 0", "SelectTab 0"])
        }

        function test_a_board_tab_keeps_its_width_and_shows_its_state_by_colour() {
            appState.tabStrip.active = 2
            const strip = createTemporaryObject(stripComponent, top)
            const plan = findChild(strip, "tab1")
            const resting = plan.width
            verify(!findChild(strip, "close1").visible)
            compare(tabColour(strip, 1), "#f5f5f5")
            appState.tabStrip.hovered = 1
            verify(findChild(strip, "close1").visible)
            compare(plan.width, resting)
            compare(tabColour(strip, 1), "#ececec")
            compare(tabColour(strip, 2), "#eaf1ff")
            appState.tabStrip.hovered = 2
            compare(tabColour(strip, 2), "#eaf1ff")
            compare(tabColour(strip, 0), "#f5f5f5")
        }

        function test_the_close_button_takes_its_press_and_the_pointer_is_reported() {
            const strip = createTemporaryObject(stripComponent, top)
            mouseMove(findChild(strip, "tab2"), 5, 5)
            tryVerify(() => recorder.messages.includes("TabHover 2"))
            recorder.clear()
            mouseClick(findChild(strip, "close1"))
            compare(recorder.messages.filter(m => !m.startsWith("TabHover")), ["CloseTab 1"])
        }

        // The width a string takes set as plain text in a font.
        function plainWidth(text, font) {
            const probe = createTemporaryQmlObject("import QtQuick; Text { textFormat: Text.PlainText }", top)
            probe.font = font
            probe.text = text
            return probe.implicitWidth
        }

        function test_a_title_that_looks_like_markup_shows_as_typed() {
            boardTabs.setProperty(1, "title", "<b>x</b>")
            const strip = createTemporaryObject(stripComponent, top)
            const title = findChild(findChild(strip, "tab1"), "title")
            compare(title.text, "<b>x</b>")
            compare(title.implicitWidth, plainWidth("<b>x</b>", title.font))
        }

        function test_the_share_dialog_alone_is_over_everything_and_its_backdrop_closes_it() {
            appState.sharing.open = true
            appState.embedEditor.open = true
            const window = createTemporaryObject(mainComponent, null)
            waitForRendering(window.contentItem)
            const share = findChild(window.contentItem, "shareLayer")
            verify(share.visible)
            verify(!findChild(window.contentItem, "embedLayer").visible)
            verify(findChild(window.contentItem, "tabStrip").visible)
            // A press where the first board tab lies reaches only the backdrop.
            const tab = findChild(window.contentItem, "tab1")
            const at = tab.mapToItem(share, tab.width / 2, tab.height / 2)
            mouseClick(share, at.x, at.y)
            mouseWheel(share, at.x, at.y, 0, 120)
            compare(recorder.messages, ["ShareClose"])
            // The dimmed backdrop over the strip's resting colour.
            const image = grabImage(window.contentItem)
            const pixel = image.pixel(900, 19)
            fuzzyCompare(pixel.r * 255, 0xF5 * 0.55, 2)
            appState.sharing.open = false
            verify(findChild(window.contentItem, "embedLayer").visible)
            // Shown, the editor takes the keys.
            tryVerify(() => findChild(window.contentItem, "iframe-embed-editor").activeFocus)
        }

        function test_the_embed_editor_sends_its_edits_and_submits_only_real_text() {
            appState.embedEditor.open = true
            appState.embedEditor.content = "  \n "
            const window = createTemporaryObject(mainComponent, null)
            waitForRendering(window.contentItem)
            const layer = findChild(window.contentItem, "embedLayer")
            verify(layer.visible)
            const submit = findChild(layer, "embedSubmit")
            verify(!submit.enabled)
            mouseClick(submit)
            // The card takes the press a disabled button lets through.
            compare(recorder.messages, ["Tick"])
            recorder.clear()
            const editor = findChild(layer, "iframe-embed-editor")
            editor.forceActiveFocus()
            editor.cursorPosition = editor.length
            // The command key's submit is the field's own: "Встроить" being disabled does not stop it.
            keyClick(Qt.Key_Return, Qt.ControlModifier)
            compare(recorder.messages, ["IframeEmbedSubmit"])
            verify(!submit.enabled)
            recorder.clear()
            keyClick(Qt.Key_A)
            compare(recorder.messages, ["IframeEmbedEdit   \n a"])
            appState.embedEditor.content = "  \n a"
            verify(submit.enabled)
            appState.embedEditor.error = "Нужна ссылка или iframe"
            verify(findChild(layer, "embedError").visible)
            recorder.clear()
            mouseClick(submit)
            mouseClick(findChild(layer, "embedCancel"))
            mouseClick(layer, 5, 5)
            compare(recorder.messages, ["IframeEmbedSubmit", "IframeEmbedClose", "IframeEmbedClose"])
            appState.embedEditor.error = ""
        }

        function test_signed_out_shows_the_sign_in_page_alone() {
            appState.auth.signedIn = false
            appState.sharing.open = true
            const window = createTemporaryObject(mainComponent, null)
            waitForRendering(window.contentItem)
            verify(findChild(window.contentItem, "signIn").visible)
            verify(!findChild(window.contentItem, "signedIn").visible)
            verify(!findChild(window.contentItem, "shareLayer").visible)
        }

        function shownMethods(screen) {
            const list = findChild(screen, "methods")
            const labels = []
            for (let i = 0; i < list.children.length; ++i) {
                const button = list.children[i]
                if (button.visible)
                    labels.push(button.label)
            }
            return labels
        }

        function test_the_methods_follow_the_service_and_email_is_always_last() {
            const screen = createTemporaryObject(signInComponent, top)
            compare(shownMethods(screen), ["Продолжить с email"])
            appState.auth.googleEnabled = true
            appState.auth.yandexEnabled = true
            appState.auth.vkEnabled = true
            compare(shownMethods(screen),
                    ["Продолжить с Google", "Продолжить с Яндекс ID", "Продолжить с VK ID", "Продолжить с email"])
            waitForRendering(screen)
            for (const name of ["googleButton", "yandexButton", "vkButton", "emailButton"])
                mouseClick(findChild(screen, name))
            compare(recorder.messages, ["LoginGoogle", "LoginProvider yandex", "LoginProvider vk", "LoginShowEmail"])
        }

        function test_enter_in_the_email_field_submits_even_without_a_password() {
            appState.login.emailForm = true
            const screen = createTemporaryObject(signInComponent, top)
            verify(!findChild(screen, "methods").visible)
            const email = findChild(screen, "emailField")
            compare(findChild(screen, "passwordField").echoMode, TextInput.Password)
            email.forceActiveFocus()
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_Return)
            compare(recorder.messages, ["LoginEmailInput a", "LoginSubmit"])
            // Pressable while a sign-in runs, saying so.
            appState.login.busy = true
            const submit = findChild(screen, "submitButton")
            compare(submit.contentItem.text, "Вход…")
            mouseClick(submit)
            mouseClick(findChild(screen, "backButton"))
            compare(recorder.messages, ["LoginEmailInput a", "LoginSubmit", "LoginSubmit", "LoginHideEmail"])
            appState.login.error = "<b>x</b>"
            const error = findChild(screen, "loginError")
            verify(error.visible)
            compare(error.contentWidth, plainWidth("<b>x</b>", error.font))
        }

        function test_checking_shows_the_mark_the_tagline_and_the_wait_only() {
            appState.login.checking = true
            appState.login.emailForm = true
            const screen = createTemporaryObject(signInComponent, top)
            verify(findChild(screen, "mark").visible)
            verify(findChild(screen, "tagline").visible)
            verify(findChild(screen, "checking").visible)
            verify(!findChild(screen, "methods").visible)
            verify(!findChild(screen, "emailForm").visible)
            verify(!findChild(screen, "offlineLine").visible)
            appState.login.offline = true
            verify(findChild(screen, "offlineLine").visible)
            appState.login.offline = false
        }

        function test_the_page_runs_from_pink_at_the_top_left_to_blue_at_the_bottom_right_around_a_white_card() {
            const screen = createTemporaryObject(signInComponent, top)
            waitForRendering(screen)
            const image = grabImage(screen)
            const near = (pixel, hex) => {
                const want = Qt.color(hex)
                return Math.abs(pixel.r - want.r) * 255 <= 6 && Math.abs(pixel.g - want.g) * 255 <= 6
                    && Math.abs(pixel.b - want.b) * 255 <= 6
            }
            verify(near(image.pixel(1, 1), "#F2E2EF"), String(image.pixel(1, 1)))
            verify(near(image.pixel(798, 698), "#DFEAF6"), String(image.pixel(798, 698)))
            const card = findChild(screen, "card")
            compare(colourAt(image, 400, card.y + 8), "#ffffff")
        }
    }
}
