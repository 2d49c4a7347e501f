import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// The seven reactions in their own colours; a press sends ReactionPick with the reaction's name.
Row {
    id: reactions

    readonly property var choices: Kit.toolChoices()

    spacing: 2

    Repeater {
        model: reactions.choices.reactions
        KitButton {
            id: reaction
            required property string modelData
            objectName: "reaction " + modelData
            anchors.verticalCenter: parent.verticalCenter
            padding: 6
            tag: "ReactionPick"
            payload: modelData
            look: Style.look(lit ? "#ECECEC" : "transparent", Style.normal, "transparent", 0, 8)
            contentItem: TintedIcon {
                name: "reaction-" + Kit.lower(reaction.modelData).replace(/ /g, "-")
                ownColours: true
                iconWidth: 28
                iconHeight: 28
            }
        }
    }
}
