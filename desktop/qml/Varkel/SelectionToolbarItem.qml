import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// One control of the selection toolbar, drawn as its kind says; what it sends comes with it.
Loader {
    id: entry

    required property string control
    required property real nominalWidth
    required property string iconName
    required property string tooltip
    required property bool active
    required property bool controlEnabled
    required property string label
    required property string tag
    required property var payload

    // Named for tests by its kind and its icon or label: "icon delete", "step −", "separator".
    readonly property string shownAs: iconName !== "" ? iconName : label
    objectName: shownAs === "" ? control : control + " " + shownAs
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    sourceComponent: {
        switch (control) {
        case "icon": return iconButton
        case "swatch": return swatch
        case "step": return step
        case "size": return sizeInput
        case "font":
        case "sort":
        case "dir": return pick
        case "spinner": return spinner
        case "separator": return divider
        case "text": return textButton
        case "merge": return merge
        case "page": return pageLabel
        }
        return null
    }

    // The controls reach the item's own properties: this Qt's loader cannot load components
    // bound to their file, and its linter takes those reaches for unqualified ones.
    // qmllint disable
    Component {
        id: iconButton

        TbIconButton {
            iconName: entry.iconName
            tip: entry.tooltip
            tag: entry.tag
            payload: entry.payload
            active: entry.active
        }
    }

    Component {
        id: swatch

        ColorSwatchButton {
            colour: entry.label
            open: entry.active
            key: entry.payload
        }
    }

    Component {
        id: step

        KitButton {
            width: entry.nominalWidth
            padding: 5
            tag: entry.tag
            payload: entry.payload
            look: Style.menuRow(lit)
            contentItem: KitText {
                text: entry.label
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }

    Component {
        id: sizeInput

        Rectangle {
            implicitWidth: entry.nominalWidth
            implicitHeight: input.implicitHeight + 10
            radius: 6
            color: "white"
            border.color: Style.pickBorder
            border.width: 1

            TextInput {
                id: input

                objectName: "sizeInput"
                anchors.fill: parent
                leftPadding: 4
                rightPadding: 4
                topPadding: 5
                bottomPadding: 5
                clip: true
                text: entry.label
                color: Style.normal
                font.family: Style.family
                font.pixelSize: 13
                verticalAlignment: TextInput.AlignVCenter
                onTextEdited: Shell.send("SelSizeInput", text)
                onAccepted: Shell.send("SelSizeCommit")
            }
        }
    }

    Component {
        id: pick

        TbPickButton {
            width: entry.nominalWidth
            label: entry.label
            open: entry.active
            tag: entry.tag
            payload: entry.payload
        }
    }

    Component {
        id: spinner

        LoadingSpinner {}
    }

    Component {
        id: divider

        TbDivider {}
    }

    Component {
        id: textButton

        KitButton {
            topPadding: 6
            bottomPadding: 6
            leftPadding: 10
            rightPadding: 10
            tag: entry.tag
            payload: entry.payload
            look: Style.selectable(entry.active, lit, 6)
            contentItem: KitText {
                text: entry.label
                color: entry.active ? Style.accent : Style.normal
            }
        }
    }

    Component {
        id: merge

        TbActionButton {
            iconName: entry.iconName
            tip: entry.tooltip
            actionEnabled: entry.controlEnabled
            tag: entry.tag
            payload: entry.payload
        }
    }

    Component {
        id: pageLabel

        KitText {
            height: 28
            text: entry.label
            font.pixelSize: 12
        }
    }
}
