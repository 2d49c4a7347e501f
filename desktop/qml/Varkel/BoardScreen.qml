import QtQuick
import Varkel // the singletons made in C++: Shell, Kit, BoardSurface

// A board tab: the board with its layers stacked over it, each above the one before. What needs
// the built board (the top panel, its menus, the right-hand group, the timer and the voting)
// is made only once it is built; until then the loading layer covers everything beneath.
// The empty layers named "…Slot" are where the panels of their own views go.
Item {
    id: screen

    required property var shellState
    // The playing video's state, which the program refreshes.
    property var videoState: null
    // The voting panels' state, which the program refreshes.
    property var votingState: null
    // The board panels' state (the countdown, the people on the board, the board menus), which the
    // program refreshes.
    property var panelsState: null
    // The controls that keep their places on the board, as rectangles: the floating panels keep
    // clear of them, the selection toolbar of the countdown too.
    readonly property var controls: {
        const frames = [toolBar.frame, Qt.rect(zoom.x, zoom.y, zoom.width, zoom.height)]
        const top = topPanel.item
        if (top)
            frames.push(top.frame)
        const group = presence.item
        if (group)
            frames.push(group.frame)
        return frames
    }

    BoardSurface {
        objectName: "boardSurface"
        anchors.fill: parent
    }

    VideoLayer {
        objectName: "videoLayer"
        anchors.fill: parent
        videoState: screen.videoState
    }

    CursorLayer {
        objectName: "cursorLayer"
        anchors.fill: parent
        cursors: screen.shellState.remoteCursors
        shown: screen.shellState.boardScreen.remoteCursorsShown
    }

    BoardToolBar {
        id: toolBar

        objectName: "toolBarLayer"
        anchors.fill: parent
        currentTool: screen.shellState.boardScreen.currentTool
    }

    Positioned {
        objectName: "reactionPicker"
        visible: screen.shellState.boardScreen.pickerShown
        leftPadding: screen.shellState.boardScreen.pickerAt.x
        topPadding: screen.shellState.boardScreen.pickerAt.y

        Panel {
            width: reactions.width + 12
            height: reactions.height + 12

            ReactionPickerRow {
                id: reactions

                x: 6
                y: 6
            }
        }
    }

    UploadBanner {
        objectName: "uploadProgress"
        visible: screen.shellState.boardScreen.uploadPercent >= 0
        atX: screen.shellState.boardScreen.progressBannerAt.x
        atY: screen.shellState.boardScreen.progressBannerAt.y
        text: screen.shellState.boardScreen.uploadText
        color: Qt.rgba(0x18 / 255, 0x18 / 255, 0x1B / 255, 0.92)
        radius: height / 2
    }

    UploadBanner {
        objectName: "uploadError"
        visible: screen.shellState.boardScreen.uploadError !== ""
        atX: screen.shellState.boardScreen.errorBannerAt.x
        atY: screen.shellState.boardScreen.errorBannerAt.y
        text: screen.shellState.boardScreen.uploadError
        color: Qt.rgba(0xC0 / 255, 0x2B / 255, 0x2B / 255, 0.95)
        radius: 10
    }

    ToolPopupLayer {
        objectName: "toolPopupLayer"
        anchors.fill: parent
        shellState: screen.shellState
    }

    ZoomPill {
        id: zoom

        objectName: "zoomLayer"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        shellState: screen.shellState
    }

    SelectionToolbar {
        objectName: "selectionToolbarSlot"
        anchors.fill: parent
        shellState: screen.shellState
        keepClear: {
            const countdown = timer.item
            return countdown ? screen.controls.concat([countdown.frame]) : screen.controls
        }
    }

    // This Qt's loader cannot load components bound to their file, and its linter takes the
    // components' reaches for the screen for unqualified ones.
    // qmllint disable unqualified
    Loader {
        id: topPanel

        objectName: "topPanelLayer"
        anchors.fill: parent
        active: screen.shellState.boardScreen.loaded
        sourceComponent: BoardTopPanel {
            shellState: screen.shellState
        }
    }

    // qmllint enable unqualified

    Loader {
        objectName: "boardMenuLayer"
        anchors.fill: parent
        active: screen.shellState.boardScreen.loaded
        // qmllint disable unqualified
        sourceComponent: Item {
            objectName: "boardMenuSlot"

            ObjectsList {
                objectName: "objectsList"
                visible: screen.shellState.boardScreen.boardMenu === "entities"
                x: view.x ?? 0
                y: 58
                view: screen.panelsState ? screen.panelsState.objects : ({})
                rows: screen.panelsState ? screen.panelsState.objectRows : null
            }
            SettingsMenu {
                objectName: "settingsMenu"
                visible: screen.shellState.boardScreen.boardMenu === "settings"
                x: view.x ?? 0
                y: 58
                view: screen.panelsState ? screen.panelsState.settings : ({})
            }
            SummonDropdown {
                objectName: "summonDropdown"
                visible: screen.shellState.boardScreen.boardMenu === "summon"
                x: view.x ?? 0
                y: 58
                view: screen.panelsState ? screen.panelsState.summon : ({})
            }
        }
        // qmllint enable unqualified
    }

    Loader {
        id: presence

        objectName: "presenceLayer"
        anchors.fill: parent
        active: screen.shellState.boardScreen.loaded
        // qmllint disable unqualified
        sourceComponent: TopRightGroup {
            objectName: "presenceSlot"
            view: screen.panelsState ? screen.panelsState.presence : ({})
            cursorsShown: screen.shellState.boardScreen.remoteCursorsShown
        }
        // qmllint enable unqualified
    }

    Loader {
        id: timer

        objectName: "timerLayer"
        anchors.fill: parent
        active: screen.shellState.boardScreen.loaded
        // qmllint disable unqualified
        sourceComponent: TimerOverlay {
            objectName: "timerSlot"
            view: screen.panelsState ? screen.panelsState.timer : ({})
            keepClear: screen.controls
        }
        // qmllint enable unqualified
    }

    Loader {
        objectName: "votingLayer"
        anchors.fill: parent
        active: screen.shellState.boardScreen.loaded
        // qmllint disable unqualified
        sourceComponent: VotingOverlays {
            objectName: "votingSlot"
            panels: screen.votingState ? screen.votingState.panels : ({})
        }
        // qmllint enable unqualified
    }

    Rectangle {
        objectName: "boardLoading"
        anchors.fill: parent
        visible: !screen.shellState.boardScreen.loaded
        color: "#FAFAFA"

        // Nothing beneath takes a press or the wheel while the board loads.
        MouseArea {
            anchors.fill: parent
            onWheel: wheel => wheel.accepted = true
        }

        Column {
            anchors.centerIn: parent
            spacing: 6

            KitText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Загрузка доски…"
                font.pixelSize: 15
            }
            KitText {
                objectName: "loadError"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: text !== ""
                text: screen.shellState.boardScreen.loadError
                font.pixelSize: 12
                color: Style.secondary
            }
        }
    }

    Item {
        id: status

        readonly property var banners: screen.panelsState ? screen.panelsState.banners : ({})

        objectName: "statusSlot"
        anchors.fill: parent

        StatusBanner {
            objectName: "supportBanner"
            text: status.banners.supportText ?? ""
            ok: status.banners.supportOk ?? true
            closeTag: "SupportMessageDismiss"
        }
        StatusBanner {
            objectName: "exportBanner"
            text: status.banners.exportText ?? ""
            ok: status.banners.exportOk ?? true
            closeTag: "StatusClear"
        }
    }

    WindowDialog {
        objectName: "supportLayer"
        open: screen.shellState.topBar.supportOpen === true
        closeTag: "SupportReportClose"

        SupportDialog {
            objectName: "supportCard"
            anchors.centerIn: parent
            form: screen.panelsState ? screen.panelsState.support : ({})
        }
    }
}
