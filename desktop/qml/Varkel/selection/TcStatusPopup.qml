import QtQuick
import QtQuick.Controls
import Varkel // the singletons made in C++: Shell, Kit

// The project's statuses for the selected card, "Без статуса", and a new status once the
// project is known. `panel` is the shell's task-card view; `maxHeight` the room below the
// popup's top, which a long list scrolls within.
Column {
    id: popup

    property var panel: ({statuses: [], projectId: "", card: {status: ""}})
    property real maxHeight: 100000

    width: 230
    spacing: 2

    DictList {
        width: popup.width
        kind: "status"
        panel: popup.panel
        model: popup.panel.statuses
        chosen: [popup.panel.card.status]
        maxHeight: Math.max(popup.maxHeight - (loading.visible ? loading.height + popup.spacing : 0) - none.height
                            - (add.visible ? add.height + popup.spacing : 0) - popup.spacing, 120)
    }
    Text {
        id: loading
        visible: popup.panel.statuses.length === 0
        text: "Загрузка…"
        font.pixelSize: 12
        color: "#8A909A"
    }
    AbstractButton {
        id: none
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
        id: add
        visible: popup.panel.projectId !== ""
        width: popup.width
        kind: "status"
        panel: popup.panel
    }
}
