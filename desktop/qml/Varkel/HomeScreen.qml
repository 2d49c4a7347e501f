pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Varkel // the singletons made in C++: Shell, Kit

// The Home tab: the sidebar (logo, sections, the account button), a line, and the main column
// (the search header over the scrolling content); over them the account menu, a board's or a
// project's menu and the home dialog, each above the one before.
Rectangle {
    id: home

    required property var shellState

    color: "white"

    Row {
        anchors.fill: parent

        Column {
            objectName: "sidebar"
            width: 232
            height: parent.height

            Item {
                width: parent.width
                height: 60

                BrandLogo {
                    x: 20
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            HLine {}
            Column {
                id: nav

                width: parent.width
                padding: 12
                spacing: 4

                Repeater {
                    model: [{key: "dashboard", label: "Главная", icon: "home"},
                            {key: "boards", label: "Доски", icon: "view-grid"},
                            {key: "projects", label: "Проекты", icon: "folder"}]

                    HomeNavItem {
                        required property var modelData

                        objectName: "nav-" + modelData.key
                        width: nav.width - 2 * 12
                        iconName: modelData.icon
                        label: modelData.label
                        key: modelData.key
                        current: home.shellState.homePage.section
                    }
                }
            }
            Item {
                width: 1
                height: parent.height - 60 - 1 - nav.height - account.height
            }
            Item {
                id: account

                width: parent.width
                height: accountButton.height + 2 * 10

                KitButton {
                    id: accountButton

                    objectName: "accountButton"
                    x: 10
                    y: 10
                    width: parent.width - 2 * 10
                    topPadding: 8
                    bottomPadding: 8
                    leftPadding: 10
                    rightPadding: 10
                    tag: "AccountMenuToggle"
                    look: Style.look(lit ? Style.hover : "transparent", Style.normal, "transparent", 0, 8)
                    contentItem: Row {
                        spacing: 8

                        AccountAvatar {
                            objectName: "accountAvatar"
                            anchors.verticalCenter: parent.verticalCenter
                            size: 28
                            source: home.shellState.homeUser.avatar
                            name: home.shellState.homeUser.name
                        }
                        KitText {
                            objectName: "accountName"
                            anchors.verticalCenter: parent.verticalCenter
                            width: accountButton.availableWidth - 28 - 8
                            elide: Text.ElideRight
                            text: home.shellState.homeUser.name
                        }
                    }
                }
            }
        }

        Rectangle {
            objectName: "sidebarLine"
            width: 1
            height: parent.height
            color: Style.fieldBorder
        }

        Column {
            width: parent.width - 232 - 1
            height: parent.height

            Item {
                objectName: "header"
                width: parent.width
                height: 60

                Rectangle {
                    objectName: "searchBox"
                    x: 28
                    anchors.verticalCenter: parent.verticalCenter
                    visible: home.shellState.homePage.section !== "settings"
                    width: 420
                    height: searchRow.implicitHeight + 2 * 7
                    color: Style.searchFill
                    border.color: Style.fieldBorder
                    border.width: 1
                    radius: 10

                    Row {
                        id: searchRow

                        x: 12
                        y: 7
                        width: parent.width - 2 * 12
                        spacing: 8

                        TintedIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "search"
                            color: Style.secondary
                            iconWidth: 16
                            iconHeight: 16
                        }
                        TextField {
                            objectName: "searchField"
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 16 - 8
                            padding: 0
                            background: null
                            font.family: Style.family
                            font.pixelSize: 14
                            color: Style.normal
                            placeholderText: "Поиск по доскам или проектам"
                            placeholderTextColor: Style.secondary
                            selectionColor: Style.selected
                            selectedTextColor: Style.normal
                            text: home.shellState.homePage.search
                            onTextEdited: Shell.send("HomeSearch", text)
                        }
                    }
                }
            }
            HLine {}
            ScrollView {
                id: scroll

                objectName: "homeScroll"
                width: parent.width
                height: parent.height - 60 - 1
                contentWidth: availableWidth
                ScrollBar.vertical.width: 10

                Item {
                    width: scroll.availableWidth
                    implicitHeight: content.implicitHeight + 2 * 28

                    HomeContent {
                        id: content

                        x: 28
                        y: 28
                        width: parent.width - 2 * 28
                        shellState: home.shellState
                    }
                }
            }
        }
    }

    AccountMenu {
        objectName: "accountMenu"
        visible: home.shellState.homeMenus.accountOpen
        shellState: home.shellState
    }
    BoardMenu {
        objectName: "boardMenu"
        visible: home.shellState.homeMenus.boardOpen
        shellState: home.shellState
    }
    ProjectMenu {
        objectName: "projectMenu"
        visible: home.shellState.homeMenus.projectOpen
        shellState: home.shellState
    }
    HomeDialogs {
        objectName: "homeDialogs"
        shellState: home.shellState
    }
}
