import QtQuick
import QtQuick.Controls

// The ways to sign in that the service offers, the e-mail form, and while a stored sign-in is
// being checked, that check (with a line saying so when the service cannot be reached).
Item {
    id: screen

    required property var shellState
    required property var shell

    Column {
        anchors.centerIn: parent
        spacing: 12
        width: 280

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Varkel"
            font.pixelSize: 28
            font.bold: true
        }
        Label {
            objectName: "checkingLine"
            visible: screen.shellState.checking
            text: "Проверяем вход…"
        }
        Label {
            objectName: "offlineLine"
            visible: screen.shellState.offline
            width: parent.width
            wrapMode: Text.Wrap
            text: "Нет связи с сервером. Повторим попытку, вход сохранён."
        }

        Column {
            spacing: 12
            visible: !screen.shellState.checking && !screen.shellState.loginEmailForm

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

        Column {
            spacing: 12
            visible: !screen.shellState.checking && screen.shellState.loginEmailForm

            TextField {
                objectName: "emailField"
                width: 280
                placeholderText: "E-mail"
                text: screen.shellState.loginEmail
                enabled: !screen.shellState.loginBusy
                onTextEdited: screen.shell.loginEmailInput(text)
                onAccepted: screen.shell.loginSubmit()
            }
            TextField {
                objectName: "passwordField"
                width: 280
                placeholderText: "Пароль"
                echoMode: TextInput.Password
                text: screen.shellState.loginPassword
                enabled: !screen.shellState.loginBusy
                onTextEdited: screen.shell.loginPwInput(text)
                onAccepted: screen.shell.loginSubmit()
            }
            Button {
                objectName: "submitButton"
                width: 280
                text: "Войти"
                enabled: !screen.shellState.loginBusy
                onClicked: screen.shell.loginSubmit()
            }
            BusyIndicator {
                objectName: "busy"
                anchors.horizontalCenter: parent.horizontalCenter
                running: screen.shellState.loginBusy
                visible: running
            }
            Button {
                objectName: "backButton"
                width: 280
                flat: true
                text: "Другие способы входа"
                onClicked: screen.shell.loginHideEmail()
            }
        }

        Label {
            objectName: "loginError"
            visible: screen.shellState.loginError !== ""
            width: parent.width
            wrapMode: Text.Wrap
            color: "#b91c1c"
            // The service's words, never markup.
            textFormat: Text.PlainText
            text: screen.shellState.loginError
        }
    }
}
