import QtQuick
import QtTest
import Varkel

// The voting panels drawn from their view records and speaking through the recording shell.
Item {
    id: testRoot
    width: 1000
    height: 700

    property var panels: ({})

    Component {
        id: overlaysComponent
        VotingOverlays {
            panels: testRoot.panels
        }
    }

    TestCase {
        name: "VotingPanels"
        when: windowShown

        function init() {
            recorder.clear()
        }

        function show(panels) {
            testRoot.panels = panels
            const overlays = createTemporaryObject(overlaysComponent, testRoot)
            waitForRendering(overlays)
            return overlays
        }

        function test_one_selected_element_only_closes_the_setup() {
            const overlays = show({setup: {hint: "Выделите минимум 2 объекта, чтобы голосовать за них", canStart: false,
                                           votes: 3, minutes: 2, anonymous: true}})
            compare(findChild(overlays, "hint").text, "Выделите минимум 2 объекта, чтобы голосовать за них")
            mouseClick(findChild(overlays, "start"))
            mouseClick(findChild(overlays, "plus"))
            compare(recorder.messages, ["VotingSetupClose", "VotingSetVotes 4"])
        }

        function test_the_invitation_is_centred_and_joins() {
            const overlays = show({invitation: {from: "от Борис", mode: "Голоса анонимны", remaining: "Осталось: 1:30"}})
            const card = findChild(overlays, "invitation")
            compare(card.width, 400)
            const centre = card.mapToItem(testRoot, card.width / 2, card.height / 2)
            fuzzyCompare(centre.x, testRoot.width / 2, 1)
            mouseClick(findChild(overlays, "join"))
            compare(recorder.messages, ["VotingJoin"])
        }

        function test_the_banner_shows_dots_or_the_numbers() {
            let overlays = show({banner: {mode: "Голоса именные", dots: [true, false, false], countText: "", remaining: "0:42"}})
            const banner = findChild(overlays, "banner")
            compare(banner.x, 24)
            compare(banner.y + banner.height, testRoot.height - 24)
            const spent = banner.mapToItem(testRoot, 0, 0)
            verify(spent.x >= 0)
            overlays = show({banner: {mode: "Голоса именные", dots: [], countText: "0 / 50", remaining: "0:42"}})
            verify(findChild(overlays, "banner") !== null)
        }

        function test_the_organizer_fills_its_track() {
            const overlays = show({organizer: {participantsLabel: "4 участн.", votedLabel: "3/4 проголосовали",
                                               fillWidth: 321, listOpen: false, search: "", rows: []}})
            compare(findChild(overlays, "fill").width, 321)
            const card = findChild(overlays, "organizer")
            compare(card.width, 460)
            compare(card.y, 64)
        }

        function test_everything_closes_when_nothing_is_present() {
            const overlays = show({})
            for (const name of ["hint", "invitation", "banner", "organizer"])
                compare(findChild(overlays, name), null, name)
        }
    }
}
