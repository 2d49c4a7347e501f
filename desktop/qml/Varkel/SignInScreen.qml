import QtQuick
import QtQuick.Controls

// The ways to sign in that the service offers.
Item {
    id: screen

    required property var shellState
    required property var shell

    Column {
        anchors.centerIn: parent
        spacing: 12

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Varkel"
            font.pixelSize: 28
            font.bold: true
        }
        Button {
            objectName: "emailButton"
            width: 280
            text: "Войти по e-mail"
            onClicked: screen.shell.loginShowEmail()
        }
        Button {
            objectName: "googleButton"
            width: 280
            visible: screen.shellState.googleLoginEnabled
            text: "Войти через Google в браузере"
            onClicked: screen.shell.loginGoogle()
        }
        Button {
            objectName: "yandexButton"
            width: 280
            visible: screen.shellState.yandexLoginEnabled
            text: "Войти через Яндекс"
            onClicked: screen.shell.loginProvider("yandex")
        }
        Button {
            objectName: "vkButton"
            width: 280
            visible: screen.shellState.vkLoginEnabled
            text: "Войти через VK"
            onClicked: screen.shell.loginProvider("vk")
        }
    }
}
