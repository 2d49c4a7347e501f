import QtQuick
import QtQuick.Controls
import Varkel // the singletons made in C++: Shell, Kit

// The window: the sign-in page until a user is signed in; then the tab strip over the active
// tab's screen (the home screen on the Home tab, the board on a board tab), and over everything
// the window's dialog when one is open.
ApplicationWindow {
    id: root

    required property var shellState
    // The playing video's state; none where nothing plays.
    property var videoState: null
    // The voting panels' state, which the program refreshes.
    property var votingState: null
    property var panelsState: null

    title: "Varkel"
    visible: true

    SignInScreen {
        objectName: "signIn"
        anchors.fill: parent
        visible: !root.shellState.auth.signedIn
        shellState: root.shellState
    }

    Column {
        objectName: "signedIn"
        anchors.fill: parent
        visible: root.shellState.auth.signedIn

        TabStrip {
            objectName: "tabStrip"
            width: parent.width
            shellState: root.shellState
        }

        Rectangle {
            objectName: "stripBorder"
            width: parent.width
            height: 1
            color: Style.tabSeparator
        }

        Item {
            width: parent.width
            height: parent.height - y

            HomeScreen {
                anchors.fill: parent
                visible: root.shellState.tabStrip.active === 0
                shellState: root.shellState
            }

            BoardScreen {
                objectName: "boardScreen"
                anchors.fill: parent
                visible: root.shellState.tabStrip.active !== 0
                shellState: root.shellState
                videoState: root.videoState
                votingState: root.votingState
                panelsState: root.panelsState
            }
        }
    }

    // The share dialog before the embed-code editor: one dialog at a time.
    WindowDialog {
        objectName: "shareLayer"
        open: root.shellState.auth.signedIn && root.shellState.sharing.open
        closeTag: "ShareClose"

        ShareDialog {
            objectName: "shareCard"
            anchors.centerIn: parent
            shellState: root.shellState
        }
    }

    WindowDialog {
        objectName: "embedLayer"
        open: root.shellState.auth.signedIn && !root.shellState.sharing.open && root.shellState.embedEditor.open
        closeTag: "IframeEmbedClose"

        IframeEmbedModal {
            anchors.centerIn: parent
            shellState: root.shellState
        }
    }
}
