import QtQuick

// The account menu over the sidebar's foot: who is signed in, their settings and sign-out.
HomeMenuLayer {
    id: menu

    required property var shellState

    closeTag: "AccountMenuToggle"
    panelWidth: 208
    panelX: 12
    panelY: height - 58 - panelHeight

    Column {
        width: parent.width
        topPadding: 6
        bottomPadding: 6
        leftPadding: 8
        rightPadding: 8
        spacing: 1

        KitText {
            objectName: "accountName"
            width: parent.width - 16
            elide: Text.ElideRight
            text: menu.shellState.homeUser.name
            font.bold: true
        }
        KitText {
            objectName: "accountEmail"
            width: parent.width - 16
            elide: Text.ElideRight
            text: menu.shellState.homeUser.email
            color: Style.secondary
            font.pixelSize: 11
        }
    }
    MenuDivider {}
    SidebarMenuItem {
        objectName: "accountSettings"
        iconName: "person"
        label: "Настройки аккаунта"
        tag: "AccountSettingsOpen"
    }
    SidebarMenuItem {
        objectName: "signOut"
        iconName: "sign-out"
        label: "Выйти"
        tag: "SignOut"
    }
}
