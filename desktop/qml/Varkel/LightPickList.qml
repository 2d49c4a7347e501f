pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T

// A pick list on white: options are {id, name}; shows the chosen name, or the placeholder.
T.ComboBox {
    id: pick

    property string chosen: ""
    property string placeholder: "Select project"
    // The option picked by the user, as (id, name).
    signal picked(string id, string name)

    implicitWidth: Math.max(120, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitContentHeight + topPadding + bottomPadding, 20)
    topPadding: 9
    bottomPadding: 9
    leftPadding: 12
    rightPadding: 12 + 16
    textRole: "name"
    valueRole: "id"
    font.family: Style.family
    font.pixelSize: 14
    displayText: chosen !== "" ? chosen : placeholder
    onActivated: index => pick.picked(valueAt(index), textAt(index))

    contentItem: KitText {
        text: pick.displayText
        font: pick.font
        color: pick.chosen !== "" ? Style.normal : Style.secondary
        elide: Text.ElideRight
    }

    indicator: TintedIcon {
        x: pick.width - width - 10
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron-right"
        rotation: 90
        iconWidth: 12
        iconHeight: 12
    }

    background: Rectangle {
        color: "white"
        border.color: Style.fieldBorder
        border.width: 1
        radius: 8
    }

    delegate: T.ItemDelegate {
        id: option

        required property int index
        // The pick list's own reading of the row: an array's rows carry their option as
        // modelData, not as roles.
        readonly property string label: pick.textAt(index)

        width: ListView.view ? ListView.view.width : implicitWidth
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        padding: 8
        leftPadding: 12
        highlighted: pick.highlightedIndex === index
        readonly property bool isChosen: label === pick.chosen

        contentItem: KitText {
            text: option.label
            font: pick.font
            color: option.isChosen ? Style.accent : Style.normal
        }
        background: Rectangle {
            color: option.isChosen || option.highlighted ? Style.selected : "white"
            radius: 6
        }
    }

    popup: T.Popup {
        y: pick.height + 2
        width: pick.width
        implicitHeight: Math.min(contentItem.implicitHeight + 8, 300)
        padding: 4

        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            // This Qt's linter knows not the delegate model's type.
            // qmllint disable
            model: pick.popup.visible ? pick.delegateModel : null
            // qmllint enable
            currentIndex: pick.highlightedIndex
        }
        background: Rectangle {
            color: "white"
            border.color: Style.topDivider
            border.width: 1
            radius: 8
        }
    }
}
