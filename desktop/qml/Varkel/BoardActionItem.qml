import QtQuick

// A row of a board's or project's context menu.
SidebarMenuItem {
    leftPadding: 10
    rightPadding: 10
}
