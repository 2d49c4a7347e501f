import QtQuick
import QtQuick.Controls
import Varkel // the singletons made in C++: Shell, Kit

// The board's top panel at the top left: the logo, the title (typed in place once pressed),
// the board's menus, timer and voting buttons; beside it the undo and redo pill.
Row {
    id: top

    required property var shellState
    // The two panels, whatever size a loader gives the row.
    readonly property var frame: Qt.rect(x, y, implicitWidth, implicitHeight)

    x: 12
    y: 10
    spacing: 10

    Panel {
        objectName: "mainPanel"
        width: main.width + 24
        height: main.height + 12

        Row {
            id: main

            x: 12
            y: 6
            spacing: 10

            BrandLogo {
                anchors.verticalCenter: parent.verticalCenter
            }
            Item {
                anchors.verticalCenter: parent.verticalCenter
                width: top.shellState.boardScreen.titleBoxWidth
                height: 30

                TextField {
                    objectName: "titleInput"
                    visible: top.shellState.boardScreen.titleEditing
                    anchors.fill: parent
                    topPadding: 4
                    bottomPadding: 4
                    leftPadding: 8
                    rightPadding: 8
                    placeholderText: "Без названия"
                    text: top.shellState.boardScreen.titleDraft
                    font.family: Style.family
                    font.pixelSize: 15
                    onVisibleChanged: {
                        if (visible)
                            forceActiveFocus()
                    }
                    onTextEdited: Shell.send("TitleInput", text)
                    onAccepted: Shell.send("TitleCommit")
                }
                KitText {
                    objectName: "title"
                    visible: !top.shellState.boardScreen.titleEditing
                    anchors.fill: parent
                    clip: true
                    wrapMode: Text.NoWrap
                    text: top.shellState.boardScreen.title
                    font.pixelSize: 15

                    MouseArea {
                        anchors.fill: parent
                        onPressed: Shell.send("TitleEditStart")
                    }
                }
            }
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 1
                height: 20
                color: Style.topDivider
            }
            TbIconButton {
                objectName: "entitiesButton"
                anchors.verticalCenter: parent.verticalCenter
                iconName: "objects-list"
                tag: "MenuToggle"
                payload: "entities"
                active: top.shellState.boardScreen.boardMenu === "entities"
            }
            TbIconButton {
                objectName: "settingsButton"
                anchors.verticalCenter: parent.verticalCenter
                iconName: "board-settings"
                tag: "MenuToggle"
                payload: "settings"
                active: top.shellState.boardScreen.boardMenu === "settings"
            }
            TbIconButton {
                objectName: "summonButton"
                anchors.verticalCenter: parent.verticalCenter
                iconName: "summon"
                tag: "MenuToggle"
                payload: "summon"
                active: top.shellState.boardScreen.boardMenu === "summon"
            }
            TbIconButton {
                objectName: "timerButton"
                anchors.verticalCenter: parent.verticalCenter
                iconName: "timer"
                tag: "TimerPanelToggle"
                active: top.shellState.boardScreen.timerShown
            }
            TbIconButton {
                objectName: "voteButton"
                anchors.verticalCenter: parent.verticalCenter
                iconName: "vote"
                tag: "VotingSetupOpen"
            }
        }
    }

    Panel {
        objectName: "historyPanel"
        width: history.width + 16
        height: history.height + 12

        Row {
            id: history

            x: 8
            y: 6
            spacing: 2

            PillIconButton {
                objectName: "undoButton"
                tag: "Undo"
                enabled: top.shellState.boardScreen.canUndo
            }
            PillIconButton {
                objectName: "redoButton"
                redo: true
                tag: "Redo"
                enabled: top.shellState.boardScreen.canRedo
            }
        }
    }
}
