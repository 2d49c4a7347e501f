import QtQuick

// A sub-popup's body shown while `openKey` names it, made the first time it shows and kept
// after: showing it again makes nothing anew.
Loader {
    id: body

    property string key: ""
    property string openKey: ""
    readonly property bool open: body.key === body.openKey

    visible: body.open
    active: false
    onOpenChanged: if (body.open) body.active = true
    Component.onCompleted: if (body.open) body.active = true
}
