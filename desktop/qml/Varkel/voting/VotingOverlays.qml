import QtQuick

// The voting panels present, stacked in their order over the board: setup, invitation, banner,
// the starter's panel, results. `panels` holds one view record per present panel.
Item {
    id: overlays

    property var panels: ({})

    anchors.fill: parent

    // The panels' components reach the overlays' own property: this Qt's loader cannot load
    // components bound to their file, and its linter takes those reaches for unqualified ones.
    // qmllint disable
    Component {
        id: setupPanel
        SetupDialog {
            view: overlays.panels.setup
        }
    }
    Loader {
        anchors.fill: parent
        active: overlays.panels.setup !== undefined
        sourceComponent: setupPanel
    }

    Component {
        id: invitationPanel
        JoinPrompt {
            view: overlays.panels.invitation
        }
    }
    Loader {
        anchors.fill: parent
        active: overlays.panels.invitation !== undefined
        sourceComponent: invitationPanel
    }

    Component {
        id: bannerPanel
        ParticipantBanner {
            view: overlays.panels.banner
        }
    }
    Loader {
        anchors.fill: parent
        active: overlays.panels.banner !== undefined
        sourceComponent: bannerPanel
    }

    Component {
        id: organizerPanel
        OrganizerPanel {
            view: overlays.panels.organizer
        }
    }
    Loader {
        anchors.fill: parent
        active: overlays.panels.organizer !== undefined
        sourceComponent: organizerPanel
    }

    Component {
        id: resultsPanel
        ResultsPanel {
            view: overlays.panels.results
        }
    }
    Loader {
        anchors.fill: parent
        active: overlays.panels.results !== undefined
        sourceComponent: resultsPanel
    }
    // qmllint enable
}
