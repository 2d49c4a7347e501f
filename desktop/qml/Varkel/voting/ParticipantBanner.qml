import QtQuick
import QtQuick.Layouts
import Varkel // the singletons made in C++: Shell, Kit

// The joined participant's votes, bottom left: one dot per vote, or the numbers when there are
// more votes than dots.
Item {
    id: banner

    required property var view

    anchors.fill: parent

    VCard {
        objectName: "banner"
        x: 24
        y: banner.height - 24 - height
        padding: 16

        RowLayout {
            spacing: 12

            ColumnLayout {
                spacing: 4
                KitText {
                    text: "Отдайте голоса"
                    color: "#1E293B"
                    font.pixelSize: 18
                }
                KitText {
                    text: banner.view.mode
                    color: "#64748B"
                    font.pixelSize: 13
                }
            }
            Item {
                implicitWidth: 24
            }
            Row {
                spacing: 8
                visible: banner.view.countText === ""
                Repeater {
                    model: banner.view.dots
                    VDot {
                        required property bool modelData
                        filled: modelData
                    }
                }
            }
            KitText {
                visible: banner.view.countText !== ""
                text: banner.view.countText
                color: "#1E293B"
                font.pixelSize: 15
            }
            Item {
                implicitWidth: 24
            }
            VButton {
                label: "Закончить"
                primary: true
                tag: "VotingFinish"
            }
            KitText {
                text: banner.view.remaining
                color: "#64748B"
                font.pixelSize: 15
            }
            VButton {
                label: "✕"
                tag: "VotingPanelHide"
            }
        }
    }
}
