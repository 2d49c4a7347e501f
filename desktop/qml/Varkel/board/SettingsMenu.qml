import QtQuick
import Varkel

// The board settings menu: the grid and background sub-menus, the two display switches and the
// exports; the open sub-menu beside it, level with its row. `view` is the settings record.
Row {
    id: menu

    property var view: ({})
    readonly property string flyout: view.flyout ?? ""

    spacing: 6

    Panel {
        objectName: "settingsPanel"
        width: 238
        height: items.implicitHeight + 12

        Column {
            id: items

            x: 6
            y: 6
            width: parent.width - 12
            spacing: 1

            MenuFlyoutItem {
                objectName: "gridFlyout"
                label: "Тип сетки"
                key: "grid"
                open: menu.flyout === "grid"
            }
            MenuFlyoutItem {
                objectName: "bgFlyout"
                label: "Цвет фона"
                key: "bg"
                open: menu.flyout === "bg"
            }
            MenuDivider {}
            MenuCheckItem {
                objectName: "stickerAuthors"
                label: "Показывать автора стикера"
                checked: menu.view.stickerAuthors ?? false
                tag: "StickerAuthorsToggle"
            }
            MenuCheckItem {
                objectName: "privacy"
                label: "Режим приватности"
                checked: menu.view.privacy ?? false
                tag: "PrivacyModeToggle"
            }
            MenuDivider {}
            Repeater {
                model: [{label: "Сохранить как PNG", tag: "ExportPng"}, {label: "Сохранить как JPEG", tag: "ExportJpeg"},
                        {label: "Экспорт в SVG", tag: "ExportSvg"}, {label: "Экспорт в PDF", tag: "ExportPdf"}]

                MenuIconItem {
                    required property var modelData
                    objectName: modelData.tag
                    label: modelData.label
                    tag: modelData.tag
                }
            }
        }
    }

    Column {
        visible: menu.flyout !== ""

        Item {
            width: 1
            height: menu.flyout === "bg" ? 38 : 0
        }

        Panel {
            objectName: "gridMenu"
            visible: menu.flyout === "grid"
            width: 150
            height: visible ? grids.implicitHeight + 12 : 0

            Column {
                id: grids

                x: 6
                y: 6
                width: parent.width - 12
                spacing: 1

                Repeater {
                    model: [{label: "Без сетки", value: "none"}, {label: "Линии", value: "lines"},
                            {label: "Точки", value: "dots"}]

                    MenuRadioItem {
                        required property var modelData
                        objectName: "grid " + modelData.value
                        label: modelData.label
                        // qmllint disable unqualified
                        selected: menu.view.gridType === modelData.value
                        // qmllint enable unqualified
                        tag: "GridTypeSet"
                        payload: modelData.value
                    }
                }
            }
        }

        Panel {
            objectName: "bgMenu"
            visible: menu.flyout === "bg"
            width: 196
            height: visible ? colours.implicitHeight + 12 : 0

            Column {
                id: colours

                x: 6
                y: 6
                width: parent.width - 12
                spacing: 1

                Repeater {
                    model: menu.view.colours ?? []

                    KitButton {
                        id: colourRow

                        required property var modelData
                        objectName: "bg " + modelData.label
                        width: parent?.width ?? 0
                        topPadding: 5
                        bottomPadding: 5
                        leftPadding: 6
                        rightPadding: 6
                        look: Style.menuRow(lit)
                        tag: "BoardBgColor"
                        payload: ({r: modelData.r, g: modelData.g, b: modelData.b})
                        contentItem: Row {
                            spacing: 10

                            Rectangle {
                                objectName: "swatch"
                                anchors.verticalCenter: parent.verticalCenter
                                width: 20
                                height: 20
                                radius: 10
                                color: Qt.rgba(colourRow.modelData.r / 255, colourRow.modelData.g / 255,
                                               colourRow.modelData.b / 255, 1)
                                border.color: colourRow.modelData.current ? "#1F4FD6" : "#CCCCCC"
                                border.width: colourRow.modelData.current ? 2 : 1
                            }
                            KitText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: colourRow.modelData.label
                                font.pixelSize: 13
                            }
                        }
                    }
                }
            }
        }
    }
}
