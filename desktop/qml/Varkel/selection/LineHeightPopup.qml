import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// The line-height presets and the input for any other height.
Row {
    id: popup

    property var body: ({rows: [{toggles: []}], input: ""})

    spacing: 4

    TextToggleRow {
        anchors.verticalCenter: parent.verticalCenter
        row: popup.body.rows[0]
        numeric: true
    }
    SmallInput {
        objectName: "lh-input"
        anchors.verticalCenter: parent.verticalCenter
        width: 56
        topPadding: 5
        bottomPadding: 5
        leftPadding: 6
        rightPadding: 6
        text: popup.body.input
        tag: "SelLhInput"
        submitTag: "SelLhCommit"
    }
}
