import QtQuick
import Varkel

// Who is on the board: the header with the presenting button, the line of following or
// presenting, and one row per online user with the eye that follows them. `view` is the
// presence record.
Panel {
    id: dropdown

    property var view: ({})
    readonly property var status: view.status ?? ({})

    width: 240
    height: column.implicitHeight + 12

    Column {
        id: column

        x: 6
        y: 6
        width: parent.width - 12
        spacing: 6

        Item {
            width: parent.width
            height: Math.max(header.implicitHeight, present.implicitHeight) + 4

            KitText {
                id: header

                objectName: "presenceHeader"
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                text: "На доске (" + (dropdown.view.count ?? 0) + ")"
                font.pixelSize: 11
                font.bold: true
                color: "#888888"
            }
            KitButton {
                id: present

                objectName: "presentButton"
                visible: dropdown.view.canPresent ?? false
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                topPadding: 3
                bottomPadding: 3
                leftPadding: 8
                rightPadding: 8
                tag: "PresentToggle"
                look: dropdown.view.presenting ? Style.look("#2563EB", "#FFFFFF", "transparent", 0, 6)
                                               : Style.look(lit ? "#F2F2F2" : "#F0F0F0", "#333333", "transparent", 0, 6)
                contentItem: KitText {
                    text: dropdown.view.presenting ? "Завершить показ" : "Презентовать"
                    color: present.look.foreground
                    font.pixelSize: 11
                }
            }
        }

        Item {
            objectName: "statusLine"
            visible: dropdown.status.kind !== undefined
            width: parent.width
            height: Math.max(statusText.implicitHeight, statusButton.implicitHeight) + 4

            KitText {
                id: statusText

                objectName: "statusText"
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                text: dropdown.status.text ?? ""
                font.pixelSize: 12
                color: dropdown.status.kind === "presenting" ? "#2563EB" : Style.normal
            }
            KitButton {
                id: statusButton

                objectName: "statusButton"
                visible: dropdown.status.kind === "following" || dropdown.status.kind === "presenter"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                topPadding: 2
                bottomPadding: 2
                leftPadding: 8
                rightPadding: 8
                tag: dropdown.status.kind === "following" ? "FollowStop" : "PresentJoin"
                look: Style.look(lit ? Qt.darker(Style.accent, 1.1) : Style.accent, "#FFFFFF", "transparent", 0, 6)
                contentItem: KitText {
                    text: dropdown.status.kind === "following" ? "Стоп" : "Вернуться"
                    color: "#FFFFFF"
                    font.pixelSize: 11
                }
            }
        }

        Column {
            width: parent.width
            spacing: 1

            KitText {
                objectName: "nobodyOnline"
                visible: (dropdown.view.rows ?? []).length === 0
                leftPadding: 8
                topPadding: 6
                bottomPadding: 6
                text: "Никого онлайн"
                font.pixelSize: 13
                color: "#888888"
            }

            Repeater {
                model: dropdown.view.rows ?? []

                Row {
                    id: userRow

                    required property var modelData
                    objectName: "user " + modelData.id
                    width: parent?.width ?? 0
                    spacing: 2

                    KitButton {
                        objectName: "goToUser"
                        width: userRow.width - (eye.visible ? eye.width + userRow.spacing : 0)
                        topPadding: 5
                        bottomPadding: 5
                        leftPadding: 8
                        rightPadding: 8
                        tag: "JumpToUserCursor"
                        payload: userRow.modelData.id
                        look: Style.look(lit ? "#F2F2F2" : "transparent", "#222222", "transparent", 0, 6)
                        contentItem: Row {
                            spacing: 10

                            AccountAvatar {
                                anchors.verticalCenter: parent.verticalCenter
                                size: 28
                                source: userRow.modelData.avatar
                                name: userRow.modelData.name
                            }
                            KitText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: userRow.modelData.name
                                textFormat: Text.PlainText
                                font.pixelSize: 14
                                color: "#222222"
                            }
                        }
                    }
                    KitButton {
                        id: eye

                        objectName: "eye"
                        visible: !userRow.modelData.me
                        anchors.verticalCenter: parent.verticalCenter
                        topPadding: 4
                        bottomPadding: 4
                        leftPadding: 8
                        rightPadding: 8
                        tag: userRow.modelData.followed ? "FollowStop" : "FollowUser"
                        payload: userRow.modelData.followed ? undefined : userRow.modelData.id
                        look: userRow.modelData.followed ? Style.look("#2563EB", "#FFFFFF", "transparent", 0, 6)
                                                         : Style.look(lit ? "#F2F2F2" : "transparent", "#666666",
                                                                      "transparent", 0, 6)
                        contentItem: KitText {
                            objectName: "eyeText"
                            text: userRow.modelData.followed ? "👁 ✓" : "👁"
                            color: eye.look.foreground
                            font.pixelSize: 12
                        }
                    }
                }
            }
        }
    }
}
