import QtQuick

// The result line of a settings form: green for the two success texts exactly, red otherwise.
KitText {
    color: text === "Сохранено" || text === "Пароль изменён" ? Style.success : Style.danger
}
