import QtQuick
import QtQuick.Controls

// The window: the tab strip on top; the sign-in screen until a user is signed in, then the
// home screen on the Home tab and the board on a board tab.
ApplicationWindow {
    id: root

    required property var shellState
    required property var shell

    title: "Varkel"
    visible: true

    header: TabStrip {
        shellState: root.shellState
        shell: root.shell
    }

    SignInScreen {
        anchors.fill: parent
        visible: !root.shellState.signedIn
        shellState: root.shellState
        shell: root.shell
    }

    HomeScreen {
        anchors.fill: parent
        visible: root.shellState.signedIn && root.shellState.activeTab === 0
        shellState: root.shellState
        shell: root.shell
    }

    // A board tab: the board surface fills it (the program places it there).
    Pane {
        objectName: "boardScreen"
        anchors.fill: parent
        visible: root.shellState.signedIn && root.shellState.activeTab !== 0
    }

    // Over the board screen until its board is built: never another board's picture.
    Rectangle {
        objectName: "boardLoading"
        anchors.fill: parent
        visible: root.shellState.signedIn && root.shellState.activeTab !== 0 && !root.shellState.boardLoaded
        color: "#FAFAFA"

        Label {
            anchors.centerIn: parent
            text: "Загрузка доски…"
            font.pixelSize: 15
        }
    }
}
