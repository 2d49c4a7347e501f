import QtQuick
import QtTest
import Varkel

// The countdown overlay drawn from its view record: each state's controls and what they send,
// its place at the top centre and the warning colours.
Item {
    id: testRoot
    width: 1000
    height: 700

    property var view: ({})

    Component {
        id: overlayComponent
        TimerOverlay {
            view: testRoot.view
        }
    }

    TestCase {
        name: "TimerOverlay"
        when: windowShown

        function init() {
            recorder.clear()
        }

        function show(view) {
            testRoot.view = view
            const overlay = createTemporaryObject(overlayComponent, testRoot)
            waitForRendering(overlay)
            return overlay
        }

        function record(label, controls, running, warning) {
            return {label: label, warning: warning ?? false, running: running ?? false, controls: controls,
                    fillWeight: 1, restWeight: 1000, fillAlpha: 0.8}
        }

        function clickAll(overlay, names) {
            for (const name of names) {
                const control = findChild(overlay, name)
                verify(control !== null && control.visible, name)
                mouseClick(control)
            }
        }

        function shown(overlay, names) {
            return names.filter(name => findChild(overlay, name).visible)
        }

        readonly property var all: ["timerMinus", "timerPlus", "timer chip10m", "timer chip5m", "timer chip3m",
                                    "timer add30s", "timer add1m", "timer add5m", "timerStop", "timerStartPause",
                                    "timerClose"]

        function test_the_stopped_timer_offers_presets_and_start() {
            const overlay = show(record("05:00", ["minus", "label", "plus", "divider", "chip10m", "chip5m", "chip3m",
                                                  "startPause", "close"]))
            compare(shown(overlay, all), ["timerMinus", "timerPlus", "timer chip10m", "timer chip5m", "timer chip3m",
                                          "timerStartPause", "timerClose"])
            compare(findChild(overlay, "timerLabel").text, "05:00")
            clickAll(overlay, ["timerMinus", "timerPlus", "timer chip10m", "timer chip5m", "timer chip3m",
                               "timerStartPause", "timerClose"])
            compare(recorder.messages, ["TimerAdjust -30", "TimerAdjust 30", "TimerSetDuration 600",
                                        "TimerSetDuration 300", "TimerSetDuration 180", "TimerStartPause", "TimerClose"])
            compare(findChild(overlay, "startPauseIcon").name, "video-play")
        }

        function test_the_paused_timer_offers_adjust_stop_and_start() {
            const overlay = show(record("04:10", ["minus", "label", "plus", "divider", "stop", "startPause", "close"]))
            compare(shown(overlay, all), ["timerMinus", "timerPlus", "timerStop", "timerStartPause", "timerClose"])
            clickAll(overlay, ["timerStop", "timerStartPause"])
            compare(recorder.messages, ["TimerReset", "TimerStartPause"])
        }

        function test_the_running_timer_offers_additions_stop_and_pause() {
            const overlay = show(record("00:10", ["label", "divider", "add30s", "add1m", "add5m", "stop", "startPause",
                                                  "close"], true, true))
            compare(shown(overlay, all), ["timer add30s", "timer add1m", "timer add5m", "timerStop", "timerStartPause",
                                          "timerClose"])
            clickAll(overlay, ["timer add30s", "timer add1m", "timer add5m", "timerStop", "timerStartPause"])
            compare(recorder.messages, ["TimerAdjust 30", "TimerAdjust 60", "TimerAdjust 300", "TimerReset",
                                        "TimerStartPause"])
            compare(findChild(overlay, "startPauseIcon").name, "video-pause")
            verify(Qt.colorEqual(findChild(overlay, "timerLabel").color, "#DC2626"))
            verify(Qt.colorEqual(findChild(overlay, "progressFill").color, "#FCC9C9"))
        }

        function test_the_panel_sits_at_the_top_centre_and_hides_without_a_record() {
            const overlay = show(record("05:00", ["minus", "label", "plus", "divider", "chip10m", "chip5m", "chip3m",
                                                  "startPause", "close"]))
            const panel = findChild(overlay, "timerPanel")
            compare(panel.height, 44)
            compare(panel.y, 12)
            fuzzyCompare(panel.mapToItem(testRoot, panel.width / 2, 0).x, testRoot.width / 2, 1)
            verify(Qt.colorEqual(findChild(overlay, "timerLabel").color, "#1E293B"))
            testRoot.view = ({})
            verify(!overlay.visible)
        }

        // Over the top panel it steps down below it, still centred; clear of it, it stays.
        function test_the_panel_keeps_clear_of_the_top_panel() {
            const overlay = show(record("05:00", ["minus", "label", "plus", "divider", "chip10m", "chip5m", "chip3m",
                                                  "startPause", "close"]))
            const panel = findChild(overlay, "timerPanel")
            const x = panel.x
            overlay.keepClear = [Qt.rect(12, 10, 551, 46)]
            compare(panel.y, 10 + 46 + 4)
            compare(panel.x, x)
            overlay.keepClear = [Qt.rect(12, 10, x - 12 - 4, 46)]
            compare(panel.y, 12)
        }

        function test_the_progress_follows_its_weights() {
            const view = record("00:30", ["label", "divider", "add30s", "add1m", "add5m", "stop", "startPause", "close"],
                                true)
            view.fillWeight = 500
            view.restWeight = 500
            const overlay = show(view)
            const panel = findChild(overlay, "timerPanel")
            const fill = findChild(overlay, "progressFill")
            fuzzyCompare(fill.x + fill.width, panel.width / 2, 1)
        }
    }
}
