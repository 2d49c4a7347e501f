import QtQuick
import QtQuick.Controls
import Varkel // the singletons made in C++: Shell, Kit

// The share dialog: the owner invites people with a role, sets what the public link grants,
// makes or revokes the embed code and manages the members; everybody sees and copies the link.
// Names, e-mails and the link are plain text.
ModalCard {
    id: modal

    required property var shellState
    readonly property var share: shellState.sharing.dialog
    readonly property bool owner: share.isOwner === true

    readonly property var roleChoices: [{id: "viewer", name: "Просмотр"}, {id: "editor", name: "Редактор"}]
    readonly property var accessChoices: [{id: "none", name: "Нет доступа"}, {id: "viewer", name: "Просмотр"},
                                          {id: "editor", name: "Редактор"}]

    // The home screen's light pick list over {id, name} choices, showing the current one's name
    // and sending `tag` with the chosen id; without a tag the caller sends its own message.
    component PickList: LightPickList {
        id: pick

        property var choices: []
        property string current: ""
        property string tag: ""

        model: choices
        // The keys step from the current choice.
        currentIndex: choices.findIndex(choice => choice.id === current)
        chosen: choices.find(choice => choice.id === current)?.name ?? ""
        font.pixelSize: 13
        topPadding: 6
        bottomPadding: 6
        leftPadding: 10
        onPicked: id => {
            if (pick.tag !== "")
                Shell.send(pick.tag, id)
        }
    }

    component Secondary: KitText {
        font.pixelSize: 11
        color: Style.secondary
    }

    title: "Поделиться доской"
    closeTag: "ShareClose"

    Item {
        objectName: "shareBody"
        width: 432
        height: 560

        ScrollView {
            objectName: "shareScroll"
            anchors.fill: parent
            contentWidth: availableWidth
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

            Column {
                width: parent.width
                spacing: 16

                // 1. Invite.
                Column {
                    objectName: "inviteSection"
                    visible: modal.owner
                    width: parent.width
                    spacing: 8

                    Row {
                        width: parent.width
                        KitText {
                            width: parent.width - inviteRole.width
                            height: inviteRole.height
                            text: "Пригласить с доступом"
                        }
                        PickList {
                            id: inviteRole
                            objectName: "inviteRole"
                            choices: modal.roleChoices
                            current: modal.share.inviteRole
                            tag: "ShareInviteRole"
                        }
                    }
                    TextField {
                        objectName: "shareSearch"
                        width: parent.width
                        font.pixelSize: 14
                        font.family: Style.family
                        topPadding: 10
                        bottomPadding: 10
                        leftPadding: 12
                        rightPadding: 12
                        placeholderText: "Email или имя пользователя..."
                        text: modal.share.search
                        onTextEdited: Shell.send("ShareSearchInput", text)
                    }
                    Rectangle {
                        objectName: "shareResults"
                        visible: modal.share.results.length > 0
                        width: parent.width
                        height: results.implicitHeight + 8
                        radius: 8
                        color: "white"
                        border.color: Style.panelBorder

                        Column {
                            id: results
                            x: 4
                            y: 4
                            width: parent.width - 8
                            spacing: 1

                            Repeater {
                                model: modal.share.results
                                KitButton {
                                    id: result
                                    required property var modelData
                                    objectName: "result-" + modelData.id
                                    width: parent.width
                                    topPadding: 6
                                    bottomPadding: 6
                                    leftPadding: 10
                                    rightPadding: 10
                                    look: Style.look(lit ? Style.hover : "white", Style.normal, "transparent", 0, 6)
                                    tag: "ShareInvite"
                                    payload: modelData.id
                                    contentItem: Column {
                                        spacing: 1
                                        KitText { text: result.modelData.username }
                                        Secondary { text: result.modelData.email }
                                    }
                                }
                            }
                        }
                    }
                }

                // 2. The board's link, for everybody.
                Rectangle {
                    objectName: "linkRow"
                    width: parent.width
                    height: linkRow.implicitHeight + 12
                    radius: 10
                    color: "white"
                    border.color: Style.fieldBorder

                    Row {
                        id: linkRow
                        x: 8
                        y: 6
                        width: parent.width - 16
                        spacing: 8

                        TintedIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "link"
                            color: Style.secondary
                            iconWidth: 16
                            iconHeight: 16
                        }
                        KitText {
                            objectName: "shareLink"
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 16 - copyLink.width - 16
                            elide: Text.ElideRight
                            font.pixelSize: 12
                            text: modal.share.link
                        }
                        KitButton {
                            id: copyLink
                            objectName: "copyLink"
                            padding: 6
                            look: Style.iconGhost(lit)
                            tag: "ShareCopyLink"
                            contentItem: TintedIcon {
                                objectName: "copyLinkIcon"
                                name: modal.share.linkCopied ? "check" : "copy-link"
                                color: Style.normal
                                iconWidth: 16
                                iconHeight: 16
                            }
                        }
                    }
                }

                // 3. What the public link grants.
                Column {
                    objectName: "publicSection"
                    visible: modal.owner
                    width: parent.width
                    spacing: 10

                    Row {
                        width: parent.width
                        spacing: 8
                        Column {
                            width: parent.width - access.width - 8
                            spacing: 2
                            KitText { text: "Доступ по публичной ссылке" }
                            Secondary { text: "Любой у кого есть ссылка получит доступ" }
                        }
                        PickList {
                            id: access
                            objectName: "linkAccess"
                            choices: modal.accessChoices
                            current: modal.share.linkAccess
                            tag: "ShareLinkAccess"
                        }
                    }
                    ShareWideButton {
                        objectName: "copyPublicLink"
                        label: modal.share.linkCopied ? "Скопировано!" : "Копировать публичную ссылку"
                        tag: "ShareCopyLink"
                    }
                }

                // 4. The embed code.
                Column {
                    objectName: "embedSection"
                    visible: modal.owner
                    width: parent.width
                    spacing: 8

                    Row {
                        width: parent.width
                        spacing: 8
                        Column {
                            width: parent.width - embedToggle.width - 8
                            spacing: 2
                            KitText { text: "Встроить на сайт" }
                            Secondary { text: "Код <iframe> для просмотра доски на другом сайте" }
                        }
                        KitButton {
                            id: embedToggle
                            objectName: "embedToggle"
                            topPadding: 6
                            bottomPadding: 6
                            leftPadding: 12
                            rightPadding: 12
                            look: Style.modalField(lit)
                            tag: "ShareEmbedToggle"
                            contentItem: KitText { text: modal.share.embedOpen ? "Скрыть" : "Показать" }
                        }
                    }
                    Column {
                        visible: modal.share.embedOpen === true
                        width: parent.width
                        spacing: 8

                        Rectangle {
                            visible: modal.share.snippet !== ""
                            width: parent.width
                            height: code.implicitHeight + 16
                            radius: 6
                            color: "#FAFAFA"
                            border.color: Style.fieldBorder
                            KitText {
                                id: code
                                objectName: "embedCode"
                                x: 8
                                y: 8
                                width: parent.width - 16
                                wrapMode: Text.WrapAnywhere
                                font.pixelSize: 11
                                text: modal.share.snippet
                            }
                        }
                        Row {
                            visible: modal.share.snippet !== ""
                            width: parent.width
                            spacing: 8
                            ShareWideButton {
                                objectName: "copyEmbed"
                                width: parent.width - revoke.width - 8
                                label: modal.share.embedCopied ? "Скопировано!" : "Копировать код"
                                tag: "ShareCopyEmbed"
                            }
                            KitButton {
                                id: revoke
                                objectName: "revokeEmbed"
                                anchors.verticalCenter: parent.verticalCenter
                                padding: 8
                                look: Style.iconGhost(lit)
                                tag: "ShareEmbedRevoke"
                                contentItem: TintedIcon { name: "delete"; color: "#C0392B"; iconWidth: 15; iconHeight: 15 }
                            }
                        }
                        KitButton {
                            objectName: "embedCreating"
                            visible: modal.share.snippet === "" && modal.share.busy === true
                            width: parent.width
                            topPadding: 9
                            bottomPadding: 9
                            look: Style.modalField(false)
                            contentItem: KitText {
                                text: "Создание…"
                                color: Style.secondary
                                horizontalAlignment: Text.AlignHCenter
                            }
                        }
                        ShareWideButton {
                            objectName: "createEmbed"
                            visible: modal.share.snippet === "" && modal.share.busy !== true
                            label: "Создать код для встраивания"
                            tag: "ShareEmbedCreate"
                        }
                        Secondary {
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: "Любой, у кого есть код, сможет просматривать доску — даже приватную. Отзыв кода отключит все встроенные копии."
                        }
                    }
                }

                // 5. The members.
                Column {
                    objectName: "membersSection"
                    visible: modal.owner
                    width: parent.width
                    spacing: 6

                    KitText {
                        text: "Участники"
                        font.bold: true
                    }
                    KitText {
                        visible: modal.share.members.length === 0
                        font.pixelSize: 12
                        color: Style.secondary
                        text: "Нет участников"
                    }
                    Repeater {
                        model: modal.share.members
                        Row {
                            id: member
                            required property var modelData
                            objectName: "member-" + modelData.userId
                            width: parent.width
                            spacing: 10

                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 28
                                height: 28
                                radius: 14
                                color: Style.accent
                                KitText {
                                    anchors.centerIn: parent
                                    color: "white"
                                    text: member.modelData.initial
                                }
                            }
                            Column {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 38 - controls.width - 10
                                spacing: 1
                                KitText { text: member.modelData.username }
                                Secondary { text: member.modelData.email }
                            }
                            Row {
                                id: controls
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 6
                                KitText {
                                    visible: member.modelData.role === ""
                                    font.pixelSize: 12
                                    color: Style.secondary
                                    text: "Владелец"
                                }
                                PickList {
                                    objectName: "memberRole"
                                    visible: member.modelData.role !== ""
                                    choices: [{id: "viewer", name: "Просмотр"}, {id: "editor", name: "Редактор"},
                                              {id: "owner", name: "Владелец"}]
                                    current: member.modelData.role
                                    font.pixelSize: 12
                                    topPadding: 4
                                    bottomPadding: 4
                                    leftPadding: 8
                                    onPicked: id => Shell.send("ShareSetRole", {userId: member.modelData.userId, role: id})
                                }
                                KitButton {
                                    objectName: "removeMember"
                                    visible: member.modelData.role !== ""
                                    padding: 6
                                    look: Style.iconGhost(lit)
                                    tag: "ShareRemove"
                                    payload: member.modelData.userId
                                    contentItem: TintedIcon { name: "delete"; color: "#C0392B"; iconWidth: 15; iconHeight: 15 }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
