import QtQuick
import QtQuick.Layouts
import Varkel // the singletons made in C++: Shell, Kit

// The invitation to a voting someone else started.
VModal {
    id: prompt

    required property var view

    VCard {
        objectName: "invitation"
        width: 400
        padding: 28

        Column {
            id: lines

            width: 344
            spacing: 12

            KitText {
                anchors.horizontalCenter: lines.horizontalCenter
                text: "Голосование началось"
                color: "#1E293B"
                font.pixelSize: 22
            }
            KitText {
                anchors.horizontalCenter: lines.horizontalCenter
                text: prompt.view.from
                color: "#64748B"
                font.pixelSize: 16
            }
            KitText {
                anchors.horizontalCenter: lines.horizontalCenter
                text: prompt.view.mode
                color: "#64748B"
                font.pixelSize: 14
            }
            KitText {
                anchors.horizontalCenter: lines.horizontalCenter
                text: prompt.view.remaining
                color: "#1E293B"
                font.pixelSize: 14
            }
            RowLayout {
                anchors.horizontalCenter: lines.horizontalCenter
                spacing: 12
                VButton {
                    objectName: "join"
                    label: "Участвовать"
                    primary: true
                    tag: "VotingJoin"
                }
                VButton {
                    label: "Не участвую"
                    tag: "VotingDecline"
                }
            }
        }
    }
}
