import QtQuick
import QtQuick.Layouts
import Varkel // the singletons made in C++: Shell, Kit

// The ranking at the end, on the dimmed board: rank, count and, unless anonymous, the voters.
VModal {
    id: results

    required property var view

    ColumnLayout {
        width: 420
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            KitText {
                text: "Результаты ранжирования"
                color: "#1E293B"
                font.pixelSize: 18
            }
            Item {
                Layout.fillWidth: true
            }
            VButton {
                label: "Закрыть"
                tag: "VotingDismiss"
            }
        }
        KitText {
            text: results.view.summary
            color: "#64748B"
            font.pixelSize: 13
        }
        Repeater {
            model: results.view.rows
            ColumnLayout {
                id: resultRow
                required property var modelData
                Layout.fillWidth: true
                spacing: 2
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    KitText {
                        text: resultRow.modelData.rank
                        color: "#64748B"
                        font.pixelSize: 15
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    KitText {
                        text: String(resultRow.modelData.count)
                        color: resultRow.modelData.color
                        font.pixelSize: 15
                    }
                }
                KitText {
                    visible: resultRow.modelData.voters !== ""
                    text: resultRow.modelData.voters
                    color: "#64748B"
                    font.pixelSize: 12
                }
            }
        }
    }
}
