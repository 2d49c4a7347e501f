// Ascending or descending, the current one bulleted.
MenuPopup {
    width: 92
}
