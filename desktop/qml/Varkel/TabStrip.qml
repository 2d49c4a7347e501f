pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// The open tabs, Home first, each board tab with its "×"; the active one is the state's,
// whatever was clicked, and so is the one under the pointer.
Row {
    id: strip

    required property var shellState
    required property var shell

    Repeater {
        model: strip.shellState.tabs

        delegate: TabButton {
            id: tab

            required property int index
            required property string title
            required property bool isHome

            objectName: "tab" + index
            text: isHome ? "Home" : title
            checkable: false
            checked: index === strip.shellState.activeTab
            font.underline: index === strip.shellState.hoveredTab
            width: implicitWidth + (isHome ? 0 : close.width)
            rightPadding: (isHome ? 0 : close.width) + 8
            onClicked: strip.shell.selectTab(index)

            // A title is the user's text, never markup.
            contentItem: KitText {
                text: tab.text
                font: tab.font
                color: tab.checked ? Style.accent : Style.normal
                elide: Text.ElideRight
            }

            HoverHandler {
                onHoveredChanged: strip.shell.tabHover(hovered ? tab.index : -1)
            }

            ToolButton {
                id: close

                objectName: "close" + tab.index
                visible: !tab.isHome
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "×"
                onClicked: strip.shell.closeTab(tab.index)
            }
        }
    }
}
