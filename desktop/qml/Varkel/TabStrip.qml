pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// The open tabs, Home first; the active one is the state's, whatever was clicked.
Row {
    id: strip

    required property var shellState
    required property var shell

    Repeater {
        model: strip.shellState.tabs

        delegate: TabButton {
            required property int index
            required property string title
            required property bool isHome

            objectName: "tab" + index
            text: isHome ? "Home" : title
            checkable: false
            checked: index === strip.shellState.activeTab
            width: implicitWidth
            onClicked: strip.shell.selectTab(index)
        }
    }
}
