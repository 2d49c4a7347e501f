// The layout's sort keys, the current one bulleted.
MenuPopup {
    width: 168
}
