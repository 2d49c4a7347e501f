import QtQuick
import Varkel

// The summon menu under its top-panel button: everybody or one participant brought to this
// user's view; the participant picked from a search of the online users. `view` is the summon
// record.
Panel {
    id: dropdown

    property var view: ({})
    readonly property bool searching: view.searchOpen ?? false
    readonly property int pad: searching ? 8 : 6

    width: searching ? 260 : 240
    height: (searching ? search.height : actions.implicitHeight) + 2 * pad

    Column {
        id: actions

        objectName: "summonActions"
        visible: !dropdown.searching
        x: dropdown.pad
        y: dropdown.pad
        width: parent.width - 2 * dropdown.pad
        spacing: 1

        MenuActionItem {
            objectName: "summonEverybody"
            label: "Притянуть всех ко мне"
            tag: "Summon"
            payload: null
        }
        MenuActionItem {
            objectName: "summonOne"
            label: "Притянуть участника…"
            tag: "SummonPickerOpen"
        }
    }

    Column {
        id: search

        objectName: "summonSearch"
        visible: dropdown.searching
        x: dropdown.pad
        y: dropdown.pad
        width: parent.width - 2 * dropdown.pad
        height: implicitHeight
        spacing: 6

        ModalInput {
            objectName: "summonQuery"
            width: parent.width
            placeholderText: "Поиск участника…"
            font.pixelSize: 13
            topPadding: 6
            bottomPadding: 6
            leftPadding: 8
            rightPadding: 8
            text: dropdown.view.query ?? ""
            tag: "SummonSearchInput"
        }

        Flickable {
            width: parent.width
            height: 220
            clip: true
            contentHeight: matches.implicitHeight

            Column {
                id: matches

                width: parent.width
                spacing: 1

                KitText {
                    objectName: "nobodyToSummon"
                    visible: (dropdown.view.rows ?? []).length === 0
                    padding: 6
                    text: "Нет участников онлайн"
                    font.pixelSize: 13
                    color: "#888888"
                }
                Repeater {
                    model: dropdown.view.rows ?? []

                    MenuActionItem {
                        required property var modelData
                        objectName: "summon " + modelData.id
                        label: modelData.name
                        tag: "Summon"
                        payload: modelData.id
                    }
                }
            }
        }
    }
}
