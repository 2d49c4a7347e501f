pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T

// A control with its tip shown beside it while the pointer is over it; with an empty tip the
// control alone, and no tip is made at all.
Item {
    id: wrap

    // The one control this wraps.
    default property Item control
    property string tip: ""
    // "top", "bottom", "left" or "right" of the control.
    property string position: "bottom"
    readonly property int gap: 6
    // Made only while there is a tip.
    property T.ToolTip popup: null

    function follow() {
        if (tip !== "" && !popup) {
            popup = tipFactory.createObject(wrap)
        } else if (tip === "" && popup) {
            popup.destroy()
            popup = null
        }
    }

    implicitWidth: control ? control.width : 0
    implicitHeight: control ? control.height : 0
    onControlChanged: {
        if (control)
            control.parent = wrap
    }
    onTipChanged: follow()
    Component.onCompleted: follow()

    HoverHandler {
        id: hover
    }

    Component {
        id: tipFactory

        T.ToolTip {
            id: popup

            objectName: "tip"
            parent: wrap
            visible: hover.hovered
            delay: 0
            timeout: -1
            // Kept inside the window.
            margins: 0
            padding: 5
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: implicitContentHeight + topPadding + bottomPadding
            x: wrap.position === "left" ? -width - wrap.gap
             : wrap.position === "right" ? wrap.width + wrap.gap : (wrap.width - width) / 2
            y: wrap.position === "top" ? -height - wrap.gap
             : wrap.position === "bottom" ? wrap.height + wrap.gap : (wrap.height - height) / 2

            contentItem: KitText {
                text: wrap.tip
                color: "white"
                font.pixelSize: 12
                leftPadding: 8
                rightPadding: 8
                topPadding: 4
                bottomPadding: 4
            }
            background: Item {
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: popup.padding
                    radius: 6
                    color: Style.tipBackground
                }
            }
        }
    }
}
