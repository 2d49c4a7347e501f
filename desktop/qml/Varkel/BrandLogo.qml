import QtQuick

// The product's logo; its image is decoded once and shared by every logo shown.
Image {
    width: 120
    height: 34
    source: "qrc:/varkel/logo.png"
    fillMode: Image.PreserveAspectFit
    cache: true
    smooth: true
    mipmap: true
}
