import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varkel // the singletons made in C++: Shell, Kit

// The starter's live panel, top centre: who has voted, the progress, the participants.
Item {
    id: panel

    required property var view

    anchors.fill: parent

    VCard {
        objectName: "organizer"
        x: (panel.width - width) / 2
        y: 64
        width: 460
        padding: 16

        ColumnLayout {
            width: 428
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                KitButton {
                    topPadding: 6
                    bottomPadding: 6
                    leftPadding: 10
                    rightPadding: 10
                    tag: "VotingParticipantsToggle"
                    look: Style.look("#F1F5F9", "#1E293B", "transparent", 0, 10)
                    contentItem: KitText {
                        text: panel.view.participantsLabel
                        color: "#1E293B"
                        font.pixelSize: 14
                    }
                }
                KitText {
                    text: panel.view.votedLabel
                    color: "#1E293B"
                    font.pixelSize: 15
                }
                Item {
                    Layout.fillWidth: true
                }
                VButton {
                    label: "Завершить голосование"
                    primary: true
                    tag: "VotingEnd"
                }
            }
            Rectangle {
                width: 428
                height: 6
                radius: 3
                color: "#E2E8F0"
                Rectangle {
                    objectName: "fill"
                    width: panel.view.fillWidth
                    height: 6
                    radius: 3
                    color: "#7C3AED"
                }
            }
            ScrollView {
                visible: panel.view.listOpen
                Layout.fillWidth: true
                Layout.preferredHeight: 220
                clip: true

                ColumnLayout {
                    width: 428
                    spacing: 6
                    TextField {
                        Layout.fillWidth: true
                        padding: 8
                        placeholderText: "Поиск по имени"
                        text: panel.view.search
                        onTextEdited: Shell.send("VoteSearch", text)
                    }
                    Repeater {
                        model: panel.view.rows
                        RowLayout {
                            id: participantRow
                            required property var modelData
                            Layout.fillWidth: true
                            KitText {
                                text: participantRow.modelData.name
                                color: "#1E293B"
                                font.pixelSize: 14
                            }
                            Item {
                                Layout.fillWidth: true
                            }
                            KitText {
                                text: participantRow.modelData.done ? "Проголосовал" : "Ожидание"
                                color: participantRow.modelData.done ? "#059669" : "#64748B"
                                font.pixelSize: 13
                            }
                        }
                    }
                }
            }
        }
    }
}
