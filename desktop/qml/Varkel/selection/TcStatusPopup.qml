import QtQuick
import QtQuick.Controls
import Varkel // the singletons made in C++: Shell, Kit

// The project's statuses for the selected card, "Без статуса", and a new status once the
// project is known. `panel` is the shell's task-card view.
Column {
    id: popup

    property var panel: ({statuses: [], projectId: "", card: {status: ""}})

    width: 230
    spacing: 2

    // Delegates reach the component's own properties, which this Qt's linter takes for unqualified reaches.
    // qmllint disable
    Repeater {
        model: popup.panel.statuses
        DictItemRow {
            required property var modelData
            width: popup.width
            kind: "status"
            entry: modelData
            selected: modelData.id === popup.panel.card.status
            panel: popup.panel
        }
    }
    // qmllint enable
    Text {
        visible: popup.panel.statuses.length === 0
        text: "Загрузка…"
        font.pixelSize: 12
        color: "#8A909A"
    }
    AbstractButton {
        objectName: "no status"
        width: popup.width
        topPadding: 6
        bottomPadding: 6
        leftPadding: 10
        rightPadding: 10
        background: Rectangle { radius: 6; color: popup.panel.card.status === "" ? "#EEF1FF" : "transparent" }
        contentItem: Text { text: "Без статуса"; font.pixelSize: 13; color: "#1A1C20" }
        onClicked: Shell.send("SelTaskCardStatusClear")
    }
    DictAddForm {
        visible: popup.panel.projectId !== ""
        width: popup.width
        kind: "status"
        panel: popup.panel
    }
}
