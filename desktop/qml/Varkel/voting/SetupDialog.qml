import QtQuick
import QtQuick.Layouts
import Varkel // the singletons made in C++: Shell, Kit

// A new voting: votes per participant, minutes and anonymity, started on the selected elements.
VModal {
    id: dialog

    required property var view

    component StepRow: RowLayout {
        property string label: ""
        property int value: 0
        property string tag: ""

        Layout.fillWidth: true
        spacing: 8
        KitText {
            text: parent.label
            color: "#1E293B"
            font.pixelSize: 15
        }
        Item {
            Layout.fillWidth: true
        }
        VStep {
            objectName: "minus"
            label: "\u2212"
            tag: parent.tag
            payload: parent.value - 1
        }
        KitText {
            text: String(parent.value)
            color: "#1E293B"
            font.pixelSize: 18
        }
        VStep {
            objectName: "plus"
            label: "+"
            tag: parent.tag
            payload: parent.value + 1
        }
    }

    VCard {
        width: 360
        padding: 24

        ColumnLayout {
            width: 312
            spacing: 14

            KitText {
                text: "Новое голосование"
                color: "#1E293B"
                font.pixelSize: 20
            }
            KitText {
                objectName: "hint"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: dialog.view.hint
                color: "#64748B"
                font.pixelSize: 13
            }
            StepRow {
                label: "Голосов"
                value: dialog.view.votes
                tag: "VotingSetVotes"
            }
            StepRow {
                label: "Время (мин)"
                value: dialog.view.minutes
                tag: "VotingSetMinutes"
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 0
                KitText {
                    text: "Анонимно"
                    color: "#1E293B"
                    font.pixelSize: 15
                }
                Item {
                    Layout.fillWidth: true
                }
                VButton {
                    label: dialog.view.anonymous ? "Да" : "Нет"
                    primary: dialog.view.anonymous
                    tag: "VotingAnonymousToggle"
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 0
                VButton {
                    label: "Отмена"
                    tag: "VotingSetupClose"
                }
                Item {
                    Layout.fillWidth: true
                }
                VButton {
                    objectName: "start"
                    label: "Начать голосование"
                    primary: dialog.view.canStart
                    tag: dialog.view.canStart ? "VotingStart" : "VotingSetupClose"
                }
            }
        }
    }
}
