import QtQuick
import QtQuick.Controls
import Varkel // the singletons made in C++: Shell, Kit

// A new status or tag: its label and colour while the form is open, else the button opening it.
Item {
    id: form

    property string kind: "status"
    property var panel: ({adding: "", newLabel: "", newColor: "#94A3B8"})
    readonly property bool open: form.panel.adding === form.kind

    width: parent ? parent.width : 230
    implicitHeight: form.open ? box.height : opener.implicitHeight
    height: implicitHeight

    AbstractButton {
        id: opener
        objectName: "add " + form.kind
        visible: !form.open
        width: form.width
        topPadding: 6
        bottomPadding: 6
        leftPadding: 10
        rightPadding: 10
        background: Rectangle { radius: 6; color: "transparent" }
        contentItem: Text {
            text: form.kind === "status" ? "+ Добавить статус" : "+ Добавить тег"
            font.pixelSize: 13
            color: "#1F4FD6"
        }
        onClicked: Shell.send("TcNewStart", form.kind)
    }

    // Made only while open. The loaded panel reaches the form unbound, which this Qt's linter
    // takes for unqualified reaches.
    // qmllint disable
    Loader {
        id: box
        active: form.open
        visible: active
        width: form.width
        sourceComponent: Panel {
            width: form.width
            height: fields.implicitHeight + 16
            Column {
                id: fields
                x: 8
                y: 8
                spacing: 6
                SmallInput {
                    objectName: "new label " + form.kind
                    width: form.width - 16
                    placeholderText: form.kind === "status" ? "Название статуса" : "Название тега"
                    text: form.panel.newLabel
                    padding: 5
                    tag: "TcNewLabelInput"
                    submitTag: "TcNewCreate"
                    submitValue: form.kind
                }
                DictColorGrid { current: form.panel.newColor; tag: "TcNewColor" }
                Row {
                    spacing: 8
                    Button {
                        objectName: "create " + form.kind
                        text: "Добавить"
                        font.pixelSize: 12
                        onClicked: Shell.send("TcNewCreate", form.kind)
                    }
                    Button {
                        text: "Отмена"
                        font.pixelSize: 12
                        onClicked: Shell.send("TcNewCancel")
                    }
                }
            }
        }
    }
    // qmllint enable
}
