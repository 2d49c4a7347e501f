import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// The account page: the picture, the names and the password, each with its result line.
Column {
    id: settings

    required property var shellState

    width: 680
    spacing: 16

    // A field of the page: no placeholder, text 14.
    component Input: ModalInput {
        canSubmit: false
        topPadding: 9
        bottomPadding: 9
        font.pixelSize: 14
    }

    HomeHeading {
        title: "Аккаунт"
        subtitle: "Управление профилем и настройками безопасности."
    }
    HomeSection {
        title: "Аватар"
        subtitle: "Нажмите на аватар, чтобы загрузить новое фото."

        Row {
            spacing: 16

            KitButton {
                objectName: "avatarButton"
                anchors.verticalCenter: parent.verticalCenter
                padding: 0
                tag: "AvatarPick"
                look: Style.look("transparent", "black", "transparent", 0, 0)
                contentItem: AccountAvatar {
                    objectName: "settingsAvatar"
                    size: 64
                    source: settings.shellState.homeUser.avatar
                    name: settings.shellState.settings.displayName
                }
            }
            KitText {
                anchors.verticalCenter: parent.verticalCenter
                text: "JPG, PNG или GIF. Макс. 5MB."
                color: Style.secondary
            }
        }
    }
    HomeSection {
        title: "Профиль"
        subtitle: "Обновите личную информацию."

        Column {
            width: parent.width
            spacing: 12

            Field {
                label: "Отображаемое имя"

                Input {
                    objectName: "displayName"
                    text: settings.shellState.settings.displayName
                    tag: "SetDisplay"
                }
            }
            Row {
                id: names

                width: parent.width
                spacing: 12

                Field {
                    width: (names.width - names.spacing) / 2
                    label: "Имя"

                    Input {
                        objectName: "firstName"
                        text: settings.shellState.settings.firstName
                        tag: "SetFirst"
                    }
                }
                Field {
                    width: (names.width - names.spacing) / 2
                    label: "Фамилия"

                    Input {
                        objectName: "lastName"
                        text: settings.shellState.settings.lastName
                        tag: "SetLast"
                    }
                }
            }
            Row {
                spacing: 12

                ModalButton {
                    objectName: "profileSave"
                    anchors.verticalCenter: parent.verticalCenter
                    primary: true
                    enabled: settings.shellState.settings.profileSaveEnabled
                    label: settings.shellState.settings.profileSaving ? "Сохранение…" : "Сохранить"
                    tag: "ProfileSave"
                }
                StatusText {
                    objectName: "profileStatus"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: text !== ""
                    text: settings.shellState.settings.profileStatus
                }
            }
        }
    }
    HomeSection {
        title: "Пароль"
        subtitle: "Смените пароль."

        Column {
            width: parent.width
            spacing: 12

            Field {
                label: "Текущий пароль"

                Input {
                    objectName: "passwordCurrent"
                    echoMode: TextInput.Password
                    text: settings.shellState.settings.passwordCurrent
                    tag: "PwCurrent"
                }
            }
            Field {
                label: "Новый пароль"

                Input {
                    objectName: "passwordNew"
                    echoMode: TextInput.Password
                    text: settings.shellState.settings.passwordNew
                    tag: "PwNew"
                }
            }
            Field {
                label: "Повторите новый пароль"

                Input {
                    objectName: "passwordConfirm"
                    echoMode: TextInput.Password
                    text: settings.shellState.settings.passwordConfirm
                    tag: "PwConfirm"
                }
            }
            Row {
                spacing: 12

                ModalButton {
                    objectName: "passwordChange"
                    anchors.verticalCenter: parent.verticalCenter
                    primary: true
                    enabled: settings.shellState.settings.passwordChangeEnabled
                    label: settings.shellState.settings.passwordSaving ? "Изменение…" : "Изменить пароль"
                    tag: "PasswordChange"
                }
                StatusText {
                    objectName: "passwordStatus"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: text !== ""
                    text: settings.shellState.settings.passwordStatus
                }
            }
        }
    }
}
