pragma ComponentBehavior: Bound

import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// The strip in place of a title bar: Home, then the board tabs, each between separators, then
// the drag area. Which tab is active and which is under the pointer are the state's.
Rectangle {
    id: strip

    required property var shellState

    implicitHeight: 38
    color: "#F5F5F5"

    Row {
        id: tabs

        // The window keeps its system frame, so its buttons need no room here.
        x: 12
        height: parent.height

        TabSeparator {}

        Repeater {
            model: strip.shellState.tabStrip.tabs

            delegate: Row {
                id: entry

                required property int index
                required property string title
                required property bool isHome
                readonly property bool active: index === strip.shellState.tabStrip.active
                readonly property bool hovered: index === strip.shellState.tabStrip.hovered
                readonly property color foreground: active ? Style.accent : Style.normal

                height: tabs.height

                Rectangle {
                    objectName: "tab" + entry.index
                    width: content.implicitWidth + 2 * (entry.isHome ? 12 : 10)
                    height: parent.height
                    color: entry.active ? "#EAF1FF" : entry.hovered ? "#ECECEC" : "#F5F5F5"
                    // Reached by Tab like every other control, and selected by Space.
                    activeFocusOnTab: true
                    Keys.onSpacePressed: Shell.send("SelectTab", entry.index)

                    HoverHandler {
                        onHoveredChanged: Shell.send("TabHover", hovered ? entry.index : undefined)
                    }

                    MouseArea {
                        anchors.fill: parent
                        onPressed: Shell.send("SelectTab", entry.index)
                    }

                    // Over the tab's press area, so that the close button takes its press first.
                    Row {
                        id: content

                        x: entry.isHome ? 12 : 10
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6

                        TintedIcon {
                            visible: entry.isHome
                            name: entry.isHome ? "home" : ""
                            color: entry.foreground
                        }

                        KitText {
                            objectName: "title"
                            visible: !entry.isHome
                            anchors.verticalCenter: parent.verticalCenter
                            text: entry.title
                            color: entry.foreground
                        }

                        // A blank of the button's size keeps the tab's width while it is hidden.
                        Item {
                            visible: !entry.isHome
                            width: 16
                            height: 20

                            KitButton {
                                objectName: "close" + entry.index
                                anchors.fill: parent
                                visible: entry.active || entry.hovered
                                padding: 0
                                tag: "CloseTab"
                                payload: entry.index
                                look: Style.look(lit ? "#D8E2F5" : "transparent", entry.foreground, "transparent", 0, 4)
                                contentItem: KitText {
                                    text: "×"
                                    color: entry.foreground
                                    font.pixelSize: 15
                                    horizontalAlignment: Text.AlignHCenter
                                }
                            }
                        }
                    }
                }

                TabSeparator {}
            }
        }
    }

    MouseArea {
        objectName: "dragArea"
        anchors.left: tabs.right
        anchors.right: parent.right
        height: parent.height
        onPressed: Shell.send("TitleBarPress")
    }
}
