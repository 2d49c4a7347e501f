import QtQuick

// A full-width button of the share dialog with its label centred.
KitButton {
    id: control

    property string label: ""

    width: parent ? parent.width : implicitWidth
    topPadding: 9
    bottomPadding: 9
    leftPadding: 12
    rightPadding: 12
    look: Style.modalField(lit)

    contentItem: KitText {
        text: control.label
        horizontalAlignment: Text.AlignHCenter
    }
}
