import QtQuick
import QtTest
import Varkel

// The right-hand group, the presence dropdown and the summon menu drawn from their view
// records and speaking through the recording shell.
Item {
    id: testRoot
    width: 1000
    height: 700

    property var presence: ({})
    property var summon: ({})

    Component {
        id: groupComponent
        TopRightGroup {
            view: testRoot.presence
        }
    }

    Component {
        id: summonComponent
        SummonDropdown {
            view: testRoot.summon
        }
    }

    TestCase {
        name: "Presence"
        when: windowShown

        function init() {
            recorder.clear()
        }

        function group(view) {
            testRoot.presence = view
            const made = createTemporaryObject(groupComponent, testRoot)
            waitForRendering(made)
            return made
        }

        function user(id, name, extra) {
            return Object.assign({id: id, name: name, avatar: "", me: false, followed: false}, extra ?? {})
        }

        function test_alone_the_badge_counts_one_and_the_row_has_no_eye() {
            const made = group({boardId: "b1", open: true, count: 1, canPresent: false, presenting: false, status: {},
                                rows: [user("me", "Anna", {me: true})]})
            compare(findChild(made, "count").text, "1")
            verify(Qt.colorEqual(findChild(made, "countBadge").color, "#1F4FD6"))
            const dropdown = findChild(made, "presenceDropdown")
            verify(dropdown.visible)
            compare(dropdown.width, 240)
            compare(findChild(made, "presenceHeader").text, "На доске (1)")
            verify(!findChild(made, "presentButton").visible)
            verify(!findChild(made, "eye").visible)
            verify(!findChild(made, "statusLine").visible)
            verify(!findChild(made, "nobodyOnline").visible)
            mouseClick(findChild(made, "goToUser"))
            mouseClick(findChild(made, "shareButton"))
            mouseClick(findChild(made, "presencePill"))
            mouseClick(findChild(findChild(made, "cursorsButton"), "button"))
            mouseClick(findChild(findChild(made, "supportButton"), "button"))
            compare(recorder.messages, ["JumpToUserCursor me", "ShareOpen b1", "PresenceToggle", "RemoteCursorsToggle",
                                        "SupportReportOpen"])
            const right = made.mapFromItem(dropdown, dropdown.width, 0)
            compare(right.x, testRoot.width - 12)
        }

        function test_nobody_online_and_the_dropdown_closed() {
            let made = group({boardId: "", open: true, count: 0, status: {}, rows: []})
            compare(findChild(made, "count").text, "0")
            verify(findChild(made, "nobodyOnline").visible)
            made = group({boardId: "", open: false, count: 0, status: {}, rows: []})
            verify(!findChild(made, "presenceDropdown").visible)
        }

        function test_the_eye_follows_or_stops() {
            const made = group({boardId: "b1", open: true, count: 3, status: {kind: "following", text: "Слежу за Boris"},
                                rows: [user("me", "Anna", {me: true}), user("u2", "Boris", {followed: true}),
                                       user("u3", "Ivan")]})
            const boris = findChild(made, "user u2")
            const ivan = findChild(made, "user u3")
            compare(findChild(boris, "eyeText").text, "👁 ✓")
            compare(findChild(ivan, "eyeText").text, "👁")
            mouseClick(findChild(boris, "eye"))
            mouseClick(findChild(ivan, "eye"))
            compare(findChild(made, "statusText").text, "Слежу за Boris")
            mouseClick(findChild(made, "statusButton"))
            compare(recorder.messages, ["FollowStop", "FollowUser u3", "FollowStop"])
        }

        function test_presenting_and_the_presenters_return() {
            let made = group({boardId: "b1", open: true, count: 2, canPresent: true, presenting: true,
                              status: {kind: "presenting", text: "Вы ведёте показ (2)"}, rows: []})
            compare(findChild(made, "presentButton").contentItem.text, "Завершить показ")
            verify(Qt.colorEqual(findChild(made, "statusText").color, "#2563EB"))
            verify(!findChild(made, "statusButton").visible)
            mouseClick(findChild(made, "presentButton"))
            made = group({boardId: "b1", open: true, count: 2, canPresent: true, presenting: false,
                          status: {kind: "presenter", text: "Boris ведёт показ"}, rows: []})
            compare(findChild(made, "presentButton").contentItem.text, "Презентовать")
            compare(findChild(made, "statusButton").contentItem.text, "Вернуться")
            mouseClick(findChild(made, "statusButton"))
            compare(recorder.messages, ["PresentToggle", "PresentJoin"])
        }

        function test_the_summon_menu_and_its_search() {
            testRoot.summon = {searchOpen: false, query: "", rows: []}
            let made = createTemporaryObject(summonComponent, testRoot)
            waitForRendering(made)
            compare(made.width, 240)
            mouseClick(findChild(made, "summonEverybody"))
            mouseClick(findChild(made, "summonOne"))
            compare(recorder.messages, ["Summon none", "SummonPickerOpen"])
            recorder.clear()
            testRoot.summon = {searchOpen: true, query: "", rows: [{id: "u3", name: "Ivan"}]}
            made = createTemporaryObject(summonComponent, testRoot)
            waitForRendering(made)
            compare(made.width, 260)
            verify(!findChild(made, "nobodyToSummon").visible)
            mouseClick(findChild(made, "summonQuery"))
            keyClick(Qt.Key_A)
            mouseClick(findChild(made, "summon u3"))
            compare(recorder.messages, ["SummonSearchInput a", "Summon u3"])
            testRoot.summon = {searchOpen: true, query: "zz", rows: []}
            verify(findChild(made, "nobodyToSummon").visible)
        }
    }
}
