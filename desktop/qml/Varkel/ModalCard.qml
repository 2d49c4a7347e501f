import QtQuick
import Qt5Compat.GraphicalEffects
import Varkel // the singletons made in C++: Shell, Kit

// The dialog card: its title with the close cross, an optional subtitle, then its body. A press
// anywhere on the card that no control takes sends Tick, so it never reaches the backdrop
// behind the card (whose press closes the dialog).
Item {
    id: modal

    property string title: ""
    property string subtitle: ""
    property string closeTag: ""
    property var closePayload: undefined
    default property alias body: body.data

    implicitWidth: card.width
    implicitHeight: card.height

    RectangularGlow {
        x: 0
        y: 8
        width: card.width
        height: card.height
        glowRadius: 20
        spread: 0
        color: Qt.rgba(0, 0, 0, 0.25)
        cornerRadius: card.radius + glowRadius
    }

    Rectangle {
        id: card

        width: 480
        height: column.implicitHeight + 2 * 24
        radius: 16
        color: "white"

        MouseArea {
            objectName: "cardArea"
            anchors.fill: parent
            onPressed: Shell.send("Tick")
        }

        Column {
            id: column

            x: 24
            y: 24
            width: card.width - 2 * 24
            spacing: 18

            Column {
                width: parent.width
                spacing: 4

                Item {
                    width: parent.width
                    height: Math.max(title.height, close.height)

                    KitText {
                        id: title

                        objectName: "title"
                        anchors.left: parent.left
                        anchors.right: close.left
                        anchors.verticalCenter: parent.verticalCenter
                        wrapMode: Text.Wrap
                        text: modal.title
                        color: "black"
                        font.pixelSize: 20
                        font.bold: true
                    }

                    KitButton {
                        id: close

                        objectName: "close"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        padding: 4
                        tag: modal.closeTag
                        payload: modal.closePayload
                        look: Style.look(lit ? Style.hover : "transparent", "black", "transparent", 0, 6)
                        contentItem: TintedIcon {
                            name: "close"
                            color: Style.secondary
                            iconWidth: 16
                            iconHeight: 16
                        }
                    }
                }

                KitText {
                    objectName: "subtitle"
                    width: parent.width
                    visible: modal.subtitle !== ""
                    wrapMode: Text.Wrap
                    text: modal.subtitle
                    color: Style.secondary
                }
            }

            Column {
                id: body

                width: parent.width
            }
        }
    }
}
