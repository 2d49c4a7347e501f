import QtQuick
import QtQuick.Controls
import Varkel // the singletons made in C++: Shell, Kit

// The card's two dates as "YYYY-MM-DD"; an input holding anything else is framed red.
Column {
    id: popup

    property var panel: ({startInput: "", endInput: "", startFaulty: false, endFaulty: false})

    spacing: 8

    // Delegates reach the component's own properties, which this Qt's linter takes for unqualified reaches.
    // qmllint disable
    Repeater {
        model: [{label: "С", text: popup.panel.startInput, faulty: popup.panel.startFaulty, tag: "SelTaskCardStartInput"},
                {label: "По", text: popup.panel.endInput, faulty: popup.panel.endFaulty, tag: "SelTaskCardEndInput"}]
        Row {
            id: dateRow
            required property var modelData
            spacing: 8
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: 22
                text: dateRow.modelData.label
                font.pixelSize: 12
                color: "#1A1C20"
            }
            SmallInput {
                objectName: "date " + dateRow.modelData.tag
                width: 140
                padding: 6
                placeholderText: "ГГГГ-ММ-ДД"
                text: dateRow.modelData.text
                tag: dateRow.modelData.tag
                submitTag: "SelTaskCardDatesApply"
                background: Rectangle {
                    color: "white"
                    radius: 6
                    border.width: 1
                    border.color: dateRow.modelData.faulty ? "#DC2626" : Style.fieldBorder
                }
            }
        }
    }
    // qmllint enable
    Row {
        spacing: 8
        Button { text: "Применить"; font.pixelSize: 12; onClicked: Shell.send("SelTaskCardDatesApply") }
        Button { text: "Очистить"; font.pixelSize: 12; onClicked: Shell.send("SelTaskCardDatesClear") }
    }
}
