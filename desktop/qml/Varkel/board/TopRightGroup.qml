import QtQuick
import Varkel

// The right-hand group at the top right: the share panel and the presence panel, and under
// them the presence dropdown while open. `view` is the presence record.
Item {
    id: group

    property var view: ({})
    property bool cursorsShown: true
    // The share and presence panels' row, without the dropdown.
    readonly property var frame: Qt.rect(column.x + buttons.x, column.y + buttons.y, buttons.width, buttons.height)

    anchors.fill: parent

    Column {
        id: column

        x: group.width - width - 12
        y: 10
        spacing: 6

        Row {
            id: buttons

            anchors.right: parent.right
            spacing: 8

            Panel {
                width: share.implicitWidth + 20
                height: share.implicitHeight + 12

                KitButton {
                    id: share

                    objectName: "shareButton"
                    x: 10
                    y: 6
                    topPadding: 7
                    bottomPadding: 7
                    leftPadding: 9
                    rightPadding: 9
                    tag: "ShareOpen"
                    payload: group.view.boardId ?? ""
                    look: Style.look(lit ? "#F2F2F2" : "transparent", Style.normal, "transparent", 0, 8)
                    contentItem: Row {
                        spacing: 6

                        TintedIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "share"
                            color: Style.normal
                        }
                        KitText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Поделиться"
                            font.pixelSize: 13
                            color: Style.normal
                        }
                    }
                }
            }

            Panel {
                width: presenceRow.implicitWidth + 20
                height: presenceRow.implicitHeight + 12

                Row {
                    id: presenceRow

                    x: 10
                    y: 6
                    spacing: 4

                    KitButton {
                        id: pill

                        readonly property bool open: group.view.open ?? false
                        objectName: "presencePill"
                        anchors.verticalCenter: parent.verticalCenter
                        topPadding: 7
                        bottomPadding: 7
                        leftPadding: 9
                        rightPadding: 9
                        tag: "PresenceToggle"
                        look: Style.look(open ? "#E7F0FF" : lit ? "#F2F2F2" : "transparent", Style.normal, "transparent",
                                         0, 8)
                        contentItem: Row {
                            spacing: 6

                            TintedIcon {
                                objectName: "usersIcon"
                                anchors.verticalCenter: parent.verticalCenter
                                name: "participants"
                                color: pill.open ? "#1F4FD6" : Style.normal
                            }
                            KitText {
                                objectName: "count"
                                anchors.verticalCenter: parent.verticalCenter
                                topPadding: 1
                                bottomPadding: 1
                                leftPadding: 6
                                rightPadding: 6
                                text: group.view.count ?? 0
                                font.pixelSize: 11
                                color: "#FFFFFF"

                                Rectangle {
                                    objectName: "countBadge"
                                    anchors.fill: parent
                                    z: -1
                                    radius: 8
                                    color: "#1F4FD6"
                                }
                            }
                        }
                    }
                    TbIconButton {
                        objectName: "cursorsButton"
                        anchors.verticalCenter: parent.verticalCenter
                        iconName: "cursors"
                        tag: "RemoteCursorsToggle"
                        active: group.cursorsShown
                    }
                    TbIconButton {
                        objectName: "supportButton"
                        anchors.verticalCenter: parent.verticalCenter
                        iconName: "report-problem"
                        tag: "SupportReportOpen"
                    }
                }
            }
        }

        PresenceDropdown {
            objectName: "presenceDropdown"
            anchors.right: parent.right
            visible: group.view.open ?? false
            view: group.view
        }
    }
}
