import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects as Effects
import Varkel // the singletons made in C++: Shell, Kit

// The page shown until a user is signed in: one card on a soft gradient with the product's
// mark, the ways to sign in that the service offers, or the e-mail form; while a stored sign-in
// is being checked, only that (with a line saying so when the service cannot be reached).
Item {
    id: screen

    required property var shellState
    readonly property bool checking: shellState.login.checking
    readonly property bool emailForm: !checking && shellState.login.emailForm

    // The gradient's line runs through the centre at 2.35 rad (0 towards the top, clockwise),
    // long enough that the first and last stops fall on the corners.
    Shape {
        id: page

        readonly property real angle: 2.35
        readonly property real dx: Math.sin(angle)
        readonly property real dy: -Math.cos(angle)
        readonly property real half: (Math.abs(width * dx) + Math.abs(height * dy)) / 2

        objectName: "page"
        anchors.fill: parent

        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: page.width / 2 - page.dx * page.half
                y1: page.height / 2 - page.dy * page.half
                x2: page.width / 2 + page.dx * page.half
                y2: page.height / 2 + page.dy * page.half
                GradientStop { position: 0.0; color: "#F2E2EF" }
                GradientStop { position: 0.5; color: "#F3F1F7" }
                GradientStop { position: 1.0; color: "#DFEAF6" }
            }
            startX: 0
            startY: 0
            PathLine { x: page.width; y: 0 }
            PathLine { x: page.width; y: page.height }
            PathLine { x: 0; y: page.height }
            PathLine { x: 0; y: 0 }
        }
    }

    Effects.RectangularGlow {
        x: card.x
        y: card.y + 4
        width: card.width
        height: card.height
        glowRadius: 12
        spread: 0
        color: Qt.rgba(0, 0, 0, 0.1)
        cornerRadius: card.radius + glowRadius
    }

    Rectangle {
        id: card

        objectName: "card"
        anchors.centerIn: parent
        width: column.implicitWidth + 2 * 28
        height: column.implicitHeight + 2 * 28
        radius: 16
        color: "white"
        border.color: "#ECECEC"
        border.width: 1

        Column {
            id: column

            anchors.centerIn: parent
            spacing: 18

            TintedIcon {
                objectName: "mark"
                anchors.horizontalCenter: parent.horizontalCenter
                name: "product-mark"
                ownColours: true
                iconWidth: 64
                iconHeight: 64
            }

            KitText {
                objectName: "tagline"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Тут начинается то, чего ещё нет"
                color: Style.secondary
                font.pixelSize: 15
            }

            Column {
                objectName: "checking"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: screen.checking
                spacing: 10

                KitText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Вход…"
                    color: "black"
                    font.pixelSize: 14
                }
                KitText {
                    objectName: "offlineLine"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: screen.shellState.login.offline
                    width: 300
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Нет связи с сервером. Повторим попытку, вход сохранён."
                }
            }

            Column {
                objectName: "methods"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !screen.checking && !screen.emailForm
                spacing: 12

                LoginProviderButton {
                    objectName: "googleButton"
                    visible: screen.shellState.auth.googleEnabled
                    iconName: "google"
                    label: "Продолжить с Google"
                    tag: "LoginGoogle"
                }
                LoginProviderButton {
                    objectName: "yandexButton"
                    visible: screen.shellState.auth.yandexEnabled
                    iconName: "yandex"
                    label: "Продолжить с Яндекс ID"
                    tag: "LoginProvider"
                    payload: "yandex"
                }
                LoginProviderButton {
                    objectName: "vkButton"
                    visible: screen.shellState.auth.vkEnabled
                    iconName: "vk"
                    label: "Продолжить с VK ID"
                    tag: "LoginProvider"
                    payload: "vk"
                }
                LoginProviderButton {
                    objectName: "emailButton"
                    iconName: "email"
                    label: "Продолжить с email"
                    tag: "LoginShowEmail"
                }
            }

            Column {
                objectName: "emailForm"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: screen.emailForm
                spacing: 10

                TextField {
                    objectName: "emailField"
                    width: 300
                    padding: 10
                    placeholderText: "Email"
                    text: screen.shellState.login.email
                    onTextEdited: Shell.send("LoginEmailInput", text)
                    onAccepted: Shell.send("LoginSubmit")
                }
                TextField {
                    objectName: "passwordField"
                    width: 300
                    padding: 10
                    placeholderText: "Пароль"
                    echoMode: TextInput.Password
                    text: screen.shellState.login.password
                    onTextEdited: Shell.send("LoginPwInput", text)
                    onAccepted: Shell.send("LoginSubmit")
                }
                // Pressable while a sign-in runs: the shell starts no second one.
                KitButton {
                    id: submit

                    objectName: "submitButton"
                    width: 300
                    topPadding: 10
                    bottomPadding: 10
                    tag: "LoginSubmit"
                    look: Style.look(lit ? "#6A4CE0" : "#7A5CF0", "white", "transparent", 0, 10)
                    contentItem: KitText {
                        text: screen.shellState.login.busy ? "Вход…" : "Войти"
                        color: submit.look.foreground
                        font.pixelSize: 14
                        horizontalAlignment: Text.AlignHCenter
                    }
                }
                KitButton {
                    id: back

                    objectName: "backButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    topPadding: 6
                    bottomPadding: 6
                    leftPadding: 4
                    rightPadding: 4
                    tag: "LoginHideEmail"
                    look: Style.look("transparent", "#777777", "transparent", 0, 0)
                    contentItem: KitText {
                        text: "← Назад"
                        color: back.look.foreground
                    }
                }
            }

            KitText {
                objectName: "loginError"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: screen.shellState.login.error !== ""
                width: Math.min(implicitWidth, 300)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: screen.shellState.login.error
                color: "#E03131"
                font.pixelSize: 12
            }
        }
    }
}
