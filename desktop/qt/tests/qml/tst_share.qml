import QtQuick
import QtTest
import Varkel

// The share dialog and the embed code field, read from one state and speaking through the
// recording shell.
Item {
    id: top
    width: 700
    height: 800

    QtObject {
        id: appState
        property QtObject sharing: QtObject {
            property var dialog: ({})
        }
    }

    function shareOf(changes) {
        const base = {isOwner: true, link: "http://a/board/b-roadmap", snippet: "", search: "", results: [],
                      inviteRole: "editor", linkAccess: "none", linkCopied: false, embedOpen: false,
                      embedCopied: false, busy: false,
                      members: [{userId: "u-anna", username: "anna", email: "anna@x", initial: "A", role: ""},
                                {userId: "u-boris", username: "", email: "boris@x", initial: "B", role: "viewer"}]}
        return Object.assign(base, changes)
    }

    Component {
        id: dialogComponent
        ShareDialog {
            shellState: appState
        }
    }

    Component {
        id: fieldComponent
        EmbedCodeField {
            width: 300
            height: 118
        }
    }

    TestCase {
        name: "ShareDialog"
        when: windowShown

        function init() {
            recorder.clear()
        }

        function shown(dialog, name) {
            const item = findChild(dialog, name)
            return item !== null && item.visible
        }

        function test_somebody_else_sees_the_link_alone_and_copies_it() {
            appState.sharing.dialog = shareOf({isOwner: false})
            const dialog = createTemporaryObject(dialogComponent, top)
            waitForRendering(dialog)
            for (const name of ["inviteSection", "publicSection", "embedSection", "membersSection"])
                verify(!shown(dialog, name), name)
            verify(shown(dialog, "linkRow"))
            compare(findChild(dialog, "shareLink").text, "http://a/board/b-roadmap")
            mouseClick(findChild(dialog, "copyLink"))
            compare(recorder.messages, ["ShareCopyLink"])
        }

        function test_a_copy_shows_in_both_places() {
            appState.sharing.dialog = shareOf({linkCopied: true})
            const dialog = createTemporaryObject(dialogComponent, top)
            compare(findChild(dialog, "copyLinkIcon").name, "check")
            compare(findChild(dialog, "copyPublicLink").label, "Скопировано!")
            appState.sharing.dialog = shareOf({})
            compare(findChild(dialog, "copyLinkIcon").name, "copy-link")
            compare(findChild(dialog, "copyPublicLink").label, "Копировать публичную ссылку")
        }

        function test_while_busy_without_a_code_creating_sends_nothing() {
            appState.sharing.dialog = shareOf({embedOpen: true, busy: true})
            const dialog = createTemporaryObject(dialogComponent, top)
            waitForRendering(dialog)
            verify(shown(dialog, "embedCreating"))
            verify(!shown(dialog, "createEmbed"))
            mouseClick(findChild(dialog, "embedCreating"))
            compare(recorder.messages, [])
        }

        function test_every_control_sends_its_message() {
            appState.sharing.dialog = shareOf({embedOpen: true, results: [{id: "u-chen", username: "chen", email: "c@x"}]})
            const dialog = createTemporaryObject(dialogComponent, top)
            waitForRendering(dialog)
            findChild(dialog, "inviteRole").activated(0)
            const search = findChild(dialog, "shareSearch")
            search.forceActiveFocus()
            keyClick(Qt.Key_B)
            mouseClick(findChild(dialog, "result-u-chen"))
            findChild(dialog, "linkAccess").activated(2)
            mouseClick(findChild(dialog, "copyPublicLink"))
            mouseClick(findChild(dialog, "embedToggle"))
            mouseClick(findChild(dialog, "createEmbed"))
            // The members come last, under the fold of the scrolling body.
            const scroll = findChild(dialog, "shareScroll").contentItem
            scroll.contentY = scroll.contentHeight - scroll.height
            waitForRendering(dialog)
            const boris = findChild(dialog, "member-u-boris")
            findChild(boris, "memberRole").activated(1)
            mouseClick(findChild(boris, "removeMember"))
            compare(recorder.messages, ["ShareInviteRole viewer", "ShareSearchInput b", "ShareInvite u-chen",
                                        "ShareLinkAccess editor", "ShareCopyLink", "ShareEmbedToggle",
                                        "ShareEmbedCreate", "ShareSetRole u-boris editor", "ShareRemove u-boris"])
            // The owner's row has no controls.
            verify(!findChild(findChild(dialog, "member-u-anna"), "memberRole").visible)

            recorder.clear()
            appState.sharing.dialog = shareOf({embedOpen: true, snippet: "<iframe src=\"x\"></iframe>"})
            compare(findChild(dialog, "embedCode").text, "<iframe src=\"x\"></iframe>")
            mouseClick(findChild(dialog, "copyEmbed"))
            mouseClick(findChild(dialog, "revokeEmbed"))
            compare(recorder.messages, ["ShareCopyEmbed", "ShareEmbedRevoke"])
        }

        function test_the_field_submits_closes_and_types_its_own_keys() {
            const field = createTemporaryObject(fieldComponent, top)
            const frame = findChild(field, "embedFieldFrame")
            compare(frame.border.color, "#cbd0dc")
            field.forceActiveFocus()
            compare(frame.border.color, "#8193ff")
            compare(frame.border.width, 2)
            keyClick(Qt.Key_Return, Qt.ControlModifier)
            keyClick(Qt.Key_Return, Qt.MetaModifier)
            compare(field.text, "")
            keyClick(Qt.Key_Return)
            compare(field.text, "\n")
            field.content = "\n"
            field.selectAll()
            keyClick(Qt.Key_Escape)
            compare(recorder.messages, ["IframeEmbedSubmit", "IframeEmbedSubmit", "IframeEmbedEdit \n", "IframeEmbedClose"])
        }
    }
}
