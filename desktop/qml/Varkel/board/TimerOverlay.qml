import QtQuick
import Qt5Compat.GraphicalEffects
import Varkel

// The board's shared countdown at the top centre: its controls for the state it is in over the
// progress that empties as it runs. `view` is the timer's view record, empty while hidden.
Item {
    id: overlay

    property var view: ({})
    readonly property var controls: view.controls ?? []
    // The board's controls the panel keeps clear of, as rectangles.
    property var keepClear: []
    // Where the panel is, for the panels that keep clear of it; nothing while it is hidden.
    readonly property var frame: visible ? Qt.rect(panel.x, panel.y, panel.width, panel.height) : Qt.rect(0, 0, 0, 0)

    function has(control) {
        return overlay.controls.indexOf(control) >= 0
    }

    anchors.fill: parent
    visible: view.label !== undefined

    Item {
        id: panel

        // At the top centre, unless it would hide a control there.
        readonly property var at: Kit.keepClear(Qt.rect((overlay.width - width) / 2, 12, width, height),
                                                  Qt.size(overlay.width, overlay.height), overlay.keepClear)

        objectName: "timerPanel"
        x: at.x
        y: at.y
        width: row.implicitWidth + 16
        height: 44

        RectangularGlow {
            y: 2
            width: panel.width
            height: panel.height
            glowRadius: 8
            spread: 0
            color: Qt.rgba(0, 0, 0, 0.12)
            cornerRadius: 8 + glowRadius
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: "#FFFFFF"
            // Presses on the panel stay on it.
            MouseArea {
                anchors.fill: parent
            }
        }

        // The progress behind the controls, rounded on its left only.
        Item {
            objectName: "progress"
            anchors.fill: parent
            clip: true

            Rectangle {
                objectName: "progressFill"
                readonly property int fillWeight: overlay.view.fillWeight ?? 1
                readonly property int restWeight: overlay.view.restWeight ?? 1000
                width: parent.width * fillWeight / (fillWeight + restWeight) + 8
                x: -8
                height: parent.height
                radius: 8
                color: overlay.view.warning ? "#FCC9C9" : "#EDE8FF"
                opacity: overlay.view.fillAlpha ?? 0.8
            }
        }

        Row {
            id: row

            x: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6

            RoundKitButton {
                objectName: "timerMinus"
                visible: overlay.has("minus")
                anchors.verticalCenter: parent.verticalCenter
                size: 28
                fill: "#EDE9FE"
                tag: "TimerAdjust"
                payload: -30
                contentItem: KitText {
                    text: "−"
                    color: "#6D28D9"
                    font.pixelSize: 18
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
            Item {
                visible: overlay.has("label")
                width: 74
                height: timeLabel.implicitHeight
                anchors.verticalCenter: parent.verticalCenter

                KitText {
                    id: timeLabel

                    objectName: "timerLabel"
                    anchors.centerIn: parent
                    text: overlay.view.label ?? ""
                    color: overlay.view.warning ? "#DC2626" : "#1E293B"
                    font.pixelSize: 24
                    font.weight: Font.DemiBold
                }
            }
            RoundKitButton {
                objectName: "timerPlus"
                visible: overlay.has("plus")
                anchors.verticalCenter: parent.verticalCenter
                size: 28
                fill: "#EDE9FE"
                tag: "TimerAdjust"
                payload: 30
                contentItem: KitText {
                    text: "+"
                    color: "#6D28D9"
                    font.pixelSize: 18
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
            Rectangle {
                visible: overlay.has("divider")
                anchors.verticalCenter: parent.verticalCenter
                width: 1
                height: 24
                color: "#E2E8F0"
            }
            Repeater {
                model: [{name: "chip10m", label: "10 мин", tag: "TimerSetDuration", payload: 600},
                        {name: "chip5m", label: "5 мин", tag: "TimerSetDuration", payload: 300},
                        {name: "chip3m", label: "3 мин", tag: "TimerSetDuration", payload: 180},
                        {name: "add30s", label: "+30с", tag: "TimerAdjust", payload: 30},
                        {name: "add1m", label: "+1м", tag: "TimerAdjust", payload: 60},
                        {name: "add5m", label: "+5м", tag: "TimerAdjust", payload: 300}]

                TimerChip {
                    required property var modelData
                    objectName: "timer " + modelData.name
                    // The delegate reaches the overlay, which this Qt's linter takes for unqualified.
                    // qmllint disable unqualified
                    visible: overlay.has(modelData.name)
                    // qmllint enable unqualified
                    anchors.verticalCenter: parent?.verticalCenter
                    label: modelData.label
                    tag: modelData.tag
                    payload: modelData.payload
                }
            }
            RoundKitButton {
                objectName: "timerStop"
                visible: overlay.has("stop")
                anchors.verticalCenter: parent.verticalCenter
                size: 32
                fill: "#F1F5F9"
                tag: "TimerReset"
                contentItem: Item {
                    Rectangle {
                        anchors.centerIn: parent
                        width: 12
                        height: 12
                        radius: 2
                        color: "#475569"
                    }
                }
            }
            RoundKitButton {
                objectName: "timerStartPause"
                visible: overlay.has("startPause")
                anchors.verticalCenter: parent.verticalCenter
                size: 32
                fill: "#7C3AED"
                tag: "TimerStartPause"
                contentItem: TintedIcon {
                    objectName: "startPauseIcon"
                    name: overlay.view.running ? "video-pause" : "video-play"
                    color: "#FFFFFF"
                    iconWidth: 16
                    iconHeight: 16
                }
            }
            RoundKitButton {
                objectName: "timerClose"
                visible: overlay.has("close")
                anchors.verticalCenter: parent.verticalCenter
                size: 24
                tag: "TimerClose"
                contentItem: KitText {
                    text: "×"
                    color: "#CBD5E1"
                    font.pixelSize: 16
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
