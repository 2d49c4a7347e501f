import QtQuick
import QtQuick.Controls
import Varkel // the singletons made in C++: Shell, Kit, VideoSurface

// The playing video over its card, with its control bar along the card's bottom edge. Placed
// over the board item, in its coordinates; shown while a video of the active board plays.
Item {
    id: layer

    // The VideoState the program refreshes.
    property var videoState: null
    readonly property bool shown: videoState !== null && videoState.active

    visible: shown

    VideoSurface {
        objectName: "videoSurface"
        videoState: layer.videoState
        x: layer.shown ? layer.videoState.x : 0
        y: layer.shown ? layer.videoState.y : 0
        width: layer.shown ? layer.videoState.width : 0
        height: layer.shown ? layer.videoState.height : 0
    }

    Rectangle {
        objectName: "videoBar"
        x: layer.shown ? layer.videoState.x : 0
        y: layer.shown ? layer.videoState.y + layer.videoState.height - layer.videoState.barHeight : 0
        width: layer.shown ? layer.videoState.width : 0
        height: layer.shown ? layer.videoState.barHeight : 0
        color: Qt.rgba(0, 0, 0, 0.55)

        // Presses on the bar never reach the board beneath.
        MouseArea {
            anchors.fill: parent
            onPressed: Shell.send("Tick")
        }

        Row {
            id: row

            readonly property real gap: layer.shown ? layer.videoState.spacing : 4

            anchors.fill: parent
            anchors.leftMargin: gap
            anchors.rightMargin: gap
            spacing: gap

            VideoControlButton {
                id: playPause

                objectName: "videoPlayPause"
                anchors.verticalCenter: parent.verticalCenter
                iconName: layer.shown && layer.videoState.paused ? "video-play" : "video-pause"
                iconSize: layer.shown ? layer.videoState.iconSize : 9
                tag: "VideoTogglePause"
            }
            Text {
                id: time

                objectName: "videoTime"
                anchors.verticalCenter: parent.verticalCenter
                text: layer.shown ? layer.videoState.label : ""
                textFormat: Text.PlainText
                color: "#ffffff"
                font.pixelSize: layer.shown ? layer.videoState.fontSize : 8
            }
            Slider {
                objectName: "videoSeek"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, row.width - playPause.width - time.width - mute.width - row.spacing * 3)
                height: 16
                from: 0
                to: 1
                stepSize: 0.001
                value: layer.shown ? layer.videoState.value : 0
                onMoved: Shell.send("VideoSeekDrag", value)
                onPressedChanged: {
                    if (!pressed)
                        Shell.send("VideoSeekRelease")
                }
            }
            VideoControlButton {
                id: mute

                objectName: "videoMute"
                anchors.verticalCenter: parent.verticalCenter
                iconName: layer.shown && layer.videoState.muted ? "video-muted" : "video-volume"
                iconSize: layer.shown ? layer.videoState.iconSize : 9
                tag: "VideoToggleMute"
            }
        }
    }
}
