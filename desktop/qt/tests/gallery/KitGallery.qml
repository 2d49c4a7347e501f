import QtQuick
import Varkel

// Every shared control once, as a person would see them side by side (test-only).
Rectangle {
    width: 1280
    height: 720
    color: "#F7F7F8"

    Row {
        x: 24
        y: 24
        spacing: 32

        Column {
            spacing: 24

            BrandLogo {
                objectName: "logo"
            }

            Panel {
                objectName: "toolbar"
                width: toolbar.width + 16
                height: toolbar.height + 16

                Row {
                    id: toolbar

                    x: 8
                    y: 8
                    spacing: 2

                    TbIconButton { objectName: "activeIcon"; iconName: "fill"; active: true; tag: "Undo" }
                    TbIconButton { objectName: "tipped"; iconName: "delete"; tag: "SelDelete" }
                    TbIconButton { iconName: "lock"; tag: "SelLock"; payload: true }
                    TbDivider { anchors.verticalCenter: parent.verticalCenter }
                    TbActionButton { iconName: "undo"; tag: "Undo" }
                    TbActionButton { iconName: "redo"; actionEnabled: false; tag: "Redo" }
                    TbDivider { anchors.verticalCenter: parent.verticalCenter }
                    TbPickButton { width: 110; label: "Roboto"; open: true; anchors.verticalCenter: parent.verticalCenter }
                    TextToggleButton { label: "B"; active: true; anchors.verticalCenter: parent.verticalCenter }
                    AlignButton { alignment: "left"; iconName: "align-left"; active: true; anchors.verticalCenter: parent.verticalCenter }
                    IconRadioButton { iconName: "valign-middle"; anchors.verticalCenter: parent.verticalCenter }
                    ColorSwatchButton { colour: "#e03131"; key: "stroke"; open: true }
                    ColorSwatchButton { colour: "#2f9e44"; key: "fill" }
                    TopDivider { anchors.verticalCenter: parent.verticalCenter }
                    ValueButton { label: "100%"; padding: 6; anchors.verticalCenter: parent.verticalCenter }
                }
            }

            Panel {
                width: 256
                height: menu.height + 16

                Column {
                    id: menu

                    x: 8
                    y: 8
                    width: 240

                    MenuFlyoutItem { label: "Сортировка"; key: "sort"; open: true }
                    MenuRadioItem { label: "По имени"; selected: true }
                    MenuRadioItem { label: "По дате" }
                    MenuCheckItem { label: "Сетка"; checked: true }
                    MenuDivider {}
                    MenuIconItem { label: "Скачать PNG" }
                    MenuActionItem { label: "<b>Экспорт</b> как есть" }
                    HLine {}
                    EntityRow { iconName: "objects-list"; label: "Стикер «План»" }
                    ZoomMenuRow { label: "Масштаб 100%" }
                }
            }

            Row {
                spacing: 8

                Repeater {
                    model: ["#1f1f1f", "#e03131", "#f08c00", "#2f9e44", "#1971c2"]
                    delegate: ColorOption {
                        required property string modelData
                        required property int index
                        colour: modelData
                        selected: index === 1
                    }
                }
                PaletteDivider { anchors.verticalCenter: parent.verticalCenter }
                CustomSwatch { colour: "#7048e8"; selected: true }
                CustomSwatch { colour: "#ffd43b" }
                PlusButton {}
                TabSeparator { height: 22 }
            }
        }

        ModalCard {
            objectName: "card"
            title: "Создать доску"
            subtitle: "Доска появится в выбранном проекте"
            closeTag: "CreateClose"

            Column {
                width: parent.width
                spacing: 12

                ShareWideButton { label: "Копировать ссылку" }
                Row {
                    spacing: 10

                    ModalButton { objectName: "primary"; label: "Создать"; primary: true }
                    ModalButton { objectName: "disabled"; label: "Создать"; primary: true; enabled: false }
                    ModalButton { label: "Отмена" }
                }
            }
        }
    }
}
