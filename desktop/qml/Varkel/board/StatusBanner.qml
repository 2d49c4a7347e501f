import QtQuick
import Qt5Compat.GraphicalEffects
import Varkel

// An outcome's banner near the top centre: green for a success, red for a failure, with the
// sign that closes it. Hidden without a text.
Item {
    id: banner

    property string text: ""
    property bool ok: true
    property string closeTag: ""
    readonly property color ink: ok ? "#064E3B" : "#7F1D1D"

    anchors.fill: parent
    visible: text !== ""

    Item {
        objectName: "bannerBox"
        x: (banner.width - width) / 2
        y: 72
        width: row.implicitWidth + 28
        height: row.implicitHeight + 20

        RectangularGlow {
            y: 8
            width: parent.width
            height: parent.height
            glowRadius: 24
            spread: 0
            color: Qt.rgba(0, 0, 0, 0.12)
            cornerRadius: 14 + glowRadius
        }
        Rectangle {
            objectName: "bannerFill"
            anchors.fill: parent
            radius: 14
            color: banner.ok ? "#ECFDF5" : "#FEF2F2"
            border.color: banner.ok ? "#A7F3D0" : "#FECACA"
            border.width: 1
        }
        Row {
            id: row

            x: 14
            y: 10
            spacing: 10

            KitText {
                objectName: "bannerText"
                anchors.verticalCenter: parent.verticalCenter
                text: banner.text
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: banner.ink
            }
            KitButton {
                objectName: "bannerClose"
                anchors.verticalCenter: parent.verticalCenter
                topPadding: 2
                bottomPadding: 2
                leftPadding: 8
                rightPadding: 8
                tag: banner.closeTag
                look: Style.look(lit ? Qt.alpha(banner.ink, 0.08) : "transparent", banner.ink, "transparent", 0, 9999)
                contentItem: KitText {
                    text: "×"
                    font.pixelSize: 16
                    color: banner.ink
                }
            }
        }
    }
}
