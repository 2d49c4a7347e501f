import QtQuick
import QtTest
import Varkel

// The home screen: its frame, menus and dialogs read one state and speak only through the shell,
// whose messages are recorded here.
Item {
    id: top
    width: 1000
    height: 700

    QtObject {
        id: appState
        property var boards: boards
        property QtObject homeDialogs: QtObject {
            property bool createProjectOpen: false
            property bool createProjectBusy: false
            property string createProjectName: ""
            property bool createBoardOpen: false
            property bool createBoardBusy: false
            property string createBoardName: ""
            property string createBoardProject: ""
            property string createBoardVisibility: "private"
            property bool importOpen: false
            property bool importBusy: false
            property string importProject: ""
            property string importFile: ""
            property string importFileName: ""
            property var projectOptions: [{id: "p1", name: "Studio"}, {id: "p2", name: "Q3"}]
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
            property string boardFilterName: ""
            property string boardsView: "grid"
            property string projectsView: "grid"
            property string section: "dashboard"
            property string search: ""
            property bool boardsLoaded: true
        }
        property var dashboardRecent: boards
        property var dashboardStarred: noBoards
        property var dashboardProjects: noProjects
        property var sectionBoards: boards
        property var sectionProjects: noProjects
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

    ListModel {
        id: boards
        ListElement { boardId: "b1"; title: "Roadmap"; star: true; createdLabel: "01.05.2024"; preview: ""; projectLabel: "Studio"; owner: "You" }
        ListElement { boardId: "b2"; title: "Sketches"; star: false; createdLabel: "01.06.2024"; preview: ""; projectLabel: ""; owner: "—" }
    }
    ListModel {
        id: noBoards
    }
    ListModel {
        id: noProjects
    }

    Component {
        id: homeComponent
        HomeScreen { width: 1000; height: 700; shellState: appState }
    }

    TestCase {
        name: "Views"
        when: windowShown

        function init() {
            recorder.clear()
            appState.homeDialogs.createProjectOpen = false
            appState.homeDialogs.createProjectBusy = false
            appState.homeDialogs.createProjectName = ""
            appState.homeDialogs.createBoardOpen = false
            appState.homeDialogs.createBoardName = ""
            appState.homeDialogs.createBoardProject = ""
            appState.homeDialogs.importOpen = false
            appState.homeDialogs.renameOpen = false
            appState.homeDialogs.renameText = ""
            appState.homeDialogs.deleteBoardOpen = false
            appState.homeMenus.accountOpen = false
            appState.homeMenus.boardOpen = false
            appState.homeMenus.projectOpen = false
            appState.homePage.section = "dashboard"
            appState.homePage.page = "dashboard"
            appState.homePage.boardsView = "grid"
            appState.homePage.boardFilterId = ""
            appState.homePage.boardFilterName = ""
            appState.settings.displayName = ""
            appState.settings.profileStatus = ""
            appState.settings.passwordStatus = ""
            appState.settings.profileSaveEnabled = false
        }

        function home() {
            return createTemporaryObject(homeComponent, top)
        }

        // The width a string takes set as plain text in a font.
        function plainWidth(text, font) {
            const probe = createTemporaryQmlObject("import QtQuick; Text { textFormat: Text.PlainText }", top)
            probe.font = font
            probe.text = text
            return probe.implicitWidth
        }

        // A click of its own, never the second half of a double click.
        function click(item, x, y) {
            wait(Qt.styleHints.mouseDoubleClickInterval + 20)
            mouseClick(item, x, y)
        }

        function colourAt(item, x, y) {
            return String(grabImage(item).pixel(x, y))
        }

        function test_the_frame_shows_the_guest_and_the_sidebars_line() {
            const screen = home()
            compare(findChild(screen, "accountName").text, "Гость")
            compare(findChild(findChild(screen, "accountAvatar"), "letter").text, "Г")
            compare(colourAt(screen, 232, 300), "#e2e2e2")
            compare(colourAt(screen, 100, 300), "#ffffff")
            appState.homeMenus.accountOpen = true
            const menu = findChild(screen, "accountMenu")
            compare(findChild(menu, "accountName").text, "Гость")
            compare(findChild(menu, "accountEmail").text, "")
            // The panel's foot sits 58 above the tab's bottom.
            const panel = findChild(menu, "menuPanel")
            compare(panel.x, 12)
            compare(panel.y + panel.height, 700 - 58)
        }

        function test_an_avatar_letter_is_the_first_character_in_full_upper_case() {
            const avatar = createTemporaryQmlObject("import Varkel; AccountAvatar { size: 28 }", top)
            const cases = [["ßen", "SS"], ["", ""], ["😀x", "😀"], ["anna", "A"]]
            for (const [name, letter] of cases) {
                avatar.name = name
                compare(findChild(avatar, "letter").text, letter, name)
            }
        }

        function test_the_settings_section_keeps_an_empty_header_60_high() {
            const screen = home()
            verify(findChild(screen, "searchBox").visible)
            appState.homePage.section = "settings"
            verify(!findChild(screen, "searchBox").visible)
            compare(findChild(screen, "header").height, 60)
        }

        function test_typing_in_the_search_field_sends_the_text() {
            const screen = home()
            const field = findChild(screen, "searchField")
            field.forceActiveFocus()
            keyClick(Qt.Key_Q)
            compare(recorder.messages, ["HomeSearch q"])
        }

        function test_a_board_row_opens_its_board_and_its_dots_its_menu() {
            const screen = home()
            const row = findChild(screen, "board0")
            click(row, 100, row.height / 2)
            click(findChild(row, "dots"))
            compare(recorder.messages, ["OpenBoard b1 Roadmap", "BoardMenu b1 Roadmap"])
        }

        function test_board_titles_that_look_like_markup_are_shown_as_typed() {
            boards.setProperty(1, "title", "<b>x</b>")
            const screen = home()
            const title = findChild(findChild(screen, "board1"), "title")
            compare(title.implicitWidth, plainWidth("<b>x</b>", title.font))
            boards.setProperty(1, "title", "Sketches")
        }

        function test_the_board_menu_offers_the_favourite_by_its_mark_and_sends_its_target() {
            const screen = home()
            appState.homeMenus.boardId = "b9"
            appState.homeMenus.boardTitle = "Gone"
            appState.homeMenus.boardFavorite = false
            appState.homeMenus.boardOpen = true
            const menu = findChild(screen, "boardMenu")
            const favourite = findChild(menu, "favorite")
            compare(findChild(favourite, "label").text, "В избранное")
            compare(findChild(menu, "menuPanel").x, 8)
            compare(findChild(menu, "menuPanel").y, 61)
            click(favourite)
            click(findChild(menu, "export"))
            click(findChild(menu, "delete"))
            compare(recorder.messages, ["BoardFavorite b9", "BoardBackupExport b9 Gone", "BoardDeleteAsk b9 Gone"])
            appState.homeMenus.boardFavorite = true
            compare(findChild(favourite, "label").text, "Убрать из избранного")
        }

        function test_a_press_on_a_menus_padding_keeps_it_open_and_the_backdrop_closes_it() {
            const screen = home()
            appState.homeMenus.boardOpen = true
            const panel = findChild(findChild(screen, "boardMenu"), "menuPanel")
            mousePress(panel, 2, 2)
            mouseRelease(panel, 2, 2)
            compare(recorder.messages, ["Tick"])
            click(screen, 900, 650)
            compare(recorder.messages, ["Tick", "BoardMenuClose"])
        }

        function test_the_project_menus_delete_asks_nothing_more() {
            const screen = home()
            appState.homeMenus.projectId = "p7"
            appState.homeMenus.projectOpen = true
            click(findChild(findChild(screen, "projectMenu"), "delete"))
            compare(recorder.messages, ["ProjectDelete p7"])
        }

        function test_the_delete_confirmation_comes_before_the_rename_and_shows_the_title_as_stored() {
            const screen = home()
            appState.homeDialogs.renameOpen = true
            appState.homeDialogs.deleteBoardTitle = "  <b>x</b> "
            appState.homeDialogs.deleteBoardId = "b2"
            appState.homeDialogs.deleteBoardOpen = true
            verify(findChild(screen, "deleteBoardCard").visible)
            verify(!findChild(screen, "renameCard").visible)
            const text = findChild(screen, "deleteText")
            compare(text.text, "Удалить доску «  <b>x</b> »? Это действие необратимо.")
            compare(text.textFormat, Text.PlainText)
            click(findChild(findChild(screen, "deleteBoardCard"), "deleteBoardSubmit"))
            compare(recorder.messages, ["BoardDelete b2"])
        }

        function test_enter_in_the_rename_field_sends_only_a_name_that_is_not_blank() {
            const screen = home()
            appState.homeDialogs.renameText = ""
            appState.homeDialogs.renameOpen = true
            const field = findChild(screen, "renameField")
            tryVerify(() => field.activeFocus)
            keyClick(Qt.Key_Return)
            compare(recorder.messages, [])
            appState.homeDialogs.renameText = "Roadmap 2"
            keyClick(Qt.Key_Return)
            compare(recorder.messages, ["RenameSubmit"])
            click(screen, 20, 20)
            compare(recorder.messages, ["RenameSubmit", "BoardMenuClose"])
        }

        function test_create_is_enabled_for_a_name_with_a_project_chosen() {
            const screen = home()
            appState.homeDialogs.createBoardOpen = true
            const submit = findChild(screen, "createBoardSubmit")
            appState.homeDialogs.createBoardName = "   "
            appState.homeDialogs.createBoardProject = "Studio"
            verify(!submit.enabled)
            appState.homeDialogs.createBoardName = "a"
            verify(submit.enabled)
            appState.homeDialogs.createBoardProject = ""
            verify(!submit.enabled)
            compare(findChild(screen, "createBoardProject").displayText, "Select project")
        }

        function test_the_creation_dialogs_follow_the_state_and_speak_through_the_shell() {
            appState.homePage.page = "projects"
            const screen = home()
            click(findChild(screen, "createProjectButton"))
            compare(recorder.messages, ["CreateProjectOpen"])
            verify(!findChild(screen, "createProjectCard").visible, "open once the state says so")
            appState.homeDialogs.createProjectOpen = true
            const name = findChild(screen, "createProjectName")
            tryVerify(() => name.activeFocus)
            keyClick(Qt.Key_Q)
            appState.homeDialogs.createProjectName = "q"
            keyClick(Qt.Key_Return)
            compare(recorder.messages, ["CreateProjectOpen", "CreateProjectName q", "CreateProjectSubmit"])
            appState.homeDialogs.createProjectBusy = true
            verify(!findChild(screen, "createProjectSubmit").enabled)
            appState.homeDialogs.createProjectOpen = false

            recorder.clear()
            appState.homeDialogs.createBoardProject = "Studio"
            appState.homeDialogs.createBoardOpen = true
            const project = findChild(screen, "createBoardProject")
            compare(project.displayText, "Studio")
            project.forceActiveFocus()
            verify(project.activeFocus)
            keyClick(Qt.Key_Q)
            const visibility = findChild(screen, "createBoardVisibility")
            compare(visibility.displayText, "Приватная")
            visibility.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(recorder.messages, ["CreateProjectSel p2 Q3", "CreateVisSel public"])
        }

        function test_a_board_card_and_a_table_row_open_their_board_and_the_toggle_sends_its_layout() {
            appState.homePage.page = "boards"
            const screen = home()
            const card = findChild(screen, "card1")
            click(card, 40, 40)
            click(findChild(card, "dots"))
            click(findChild(screen, "listToggle"))
            compare(recorder.messages, ["OpenBoard b2 Sketches", "BoardMenu b2 Sketches", "BoardsView list"])
            appState.homePage.boardsView = "list"
            verify(findChild(screen, "listHeader").visible)
            const row = findChild(findChild(screen, "boardList"), "boardRow:Roadmap")
            compare(row.Accessible.name, "Roadmap")
            recorder.clear()
            click(row, 100, row.height / 2)
            compare(recorder.messages, ["OpenBoard b1 Roadmap"])
        }

        function test_the_boards_filter_names_all_boards_until_a_project_is_chosen() {
            appState.homePage.page = "boards"
            const filter = findChild(home(), "boardFilter")
            compare(filter.displayText, "Все доски")
            appState.homePage.boardFilterId = "p2"
            appState.homePage.boardFilterName = "Q3"
            compare(filter.displayText, "Q3")
        }

        function test_the_dashboard_hints_at_stars_when_none_is_starred() {
            const screen = home()
            verify(findChild(screen, "starredHint").visible)
            verify(findChild(screen, "board1") !== null)
        }

        function test_the_account_page_follows_its_buffers_and_a_disabled_save_sends_nothing() {
            appState.homePage.page = "settings"
            const screen = home()
            const field = findChild(screen, "displayName")
            field.forceActiveFocus()
            keyClick(Qt.Key_Q)
            compare(recorder.messages, ["SetDisplay q"])
            appState.settings.displayName = "ßen"
            compare(findChild(findChild(screen, "settingsAvatar"), "letter").text, "SS")
            recorder.clear()
            click(findChild(screen, "profileSave"))
            compare(recorder.messages, [])
            appState.settings.profileSaveEnabled = true
            click(findChild(screen, "profileSave"))
            compare(recorder.messages, ["ProfileSave"])

            // The avatar, 64 across, is the button that picks a new picture.
            const avatar = findChild(screen, "avatarButton")
            compare(avatar.width, 64)
            compare(avatar.height, 64)
            compare(findChild(avatar, "letterCircle").width, 64)
            recorder.clear()
            click(avatar)
            compare(recorder.messages, ["AvatarPick"])
        }

        // Whether the item draws a pixel of a strong green ("green") or red ("red"): small text is
        // blended with the white behind it, so no pixel need be the colour itself.
        function drawsHue(item, hue) {
            const image = grabImage(item)
            for (let y = 0; y < item.height; ++y)
                for (let x = 0; x < item.width; ++x) {
                    const p = image.pixel(x, y)
                    const [main, other1, other2] = hue === "green" ? [p.g, p.r, p.b] : [p.r, p.g, p.b]
                    if (main - other1 > 0.25 && main - other2 > 0.25)
                        return true
                }
            return false
        }

        function test_status_lines_are_green_for_success_and_red_otherwise() {
            appState.homePage.page = "settings"
            appState.settings.profileStatus = "Сохранено"
            const screen = home()
            compare(findChild(screen, "profileStatus").text, "Сохранено")
            verify(!findChild(screen, "passwordStatus").visible)
            const line = createTemporaryQmlObject("import Varkel; StatusText { font.pixelSize: 26 }", top)
            for (const [text, hue] of [["Сохранено", "green"], ["Пароль изменён", "green"], ["Сохранено ", "red"]]) {
                line.text = text
                wait(0)
                verify(drawsHue(line, hue), text)
                verify(!drawsHue(line, hue === "green" ? "red" : "green"), text)
            }
        }

        function test_the_loading_spinner_shows_the_programs_frames() {
            const spinner = createTemporaryQmlObject("import Varkel; LoadingSpinner {}", top)
            const picture = findChild(spinner, "picture")
            tryCompare(picture, "status", Image.Ready)
            compare(spinner.implicitWidth, 18)
            verify(!findChild(spinner, "word").visible)
        }
    }
}
