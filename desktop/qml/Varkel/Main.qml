import QtQuick.Controls

// The window: the tab strip on top, the sign-in screen until a user is signed in.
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
}
