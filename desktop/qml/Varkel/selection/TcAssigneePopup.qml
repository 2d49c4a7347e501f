import QtQuick
import QtQuick.Controls
import Varkel // the singletons made in C++: Shell, Kit

// The board's members to assign the card to, each with a picture or initials on their colour.
Column {
    id: popup

    property var panel: ({members: [], card: {assignee: ""}})

    width: 210
    spacing: 2

    // Delegates reach the component's own properties, which this Qt's linter takes for unqualified reaches.
    // qmllint disable
    Repeater {
        model: popup.panel.members
        AbstractButton {
            id: member
            required property var modelData
            objectName: "member " + member.modelData.id
            width: popup.width
            topPadding: 5
            bottomPadding: 5
            leftPadding: 10
            rightPadding: 10
            background: Rectangle { radius: 6; color: member.modelData.id === popup.panel.card.assignee ? "#EEF1FF" : "transparent" }
            contentItem: Row {
                spacing: 8
                Item {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    Image {
                        id: picture
                        anchors.fill: parent
                        source: member.modelData.picture ?? ""
                        visible: status === Image.Ready
                    }
                    Rectangle {
                        objectName: "initials"
                        anchors.fill: parent
                        visible: !picture.visible
                        radius: 10
                        color: member.modelData.color
                        Text {
                            anchors.centerIn: parent
                            text: member.modelData.initials
                            textFormat: Text.PlainText
                            font.pixelSize: 10
                            color: "white"
                        }
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: member.modelData.name
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: "#1A1C20"
                }
            }
            onClicked: Shell.send("SelTaskCardAssignee", member.modelData.id)
        }
    }
    // qmllint enable
    Text {
        visible: popup.panel.members.length === 0
        text: "Загрузка…"
        font.pixelSize: 12
        color: "#8A909A"
    }
    AbstractButton {
        objectName: "unassign"
        width: popup.width
        topPadding: 5
        bottomPadding: 5
        leftPadding: 10
        rightPadding: 10
        background: Rectangle { radius: 6; color: popup.panel.card.assignee === "" ? "#EEF1FF" : "transparent" }
        contentItem: Text { text: "Не назначен"; font.pixelSize: 13; color: "#1A1C20" }
        onClicked: Shell.send("SelTaskCardAssigneeClear")
    }
}
