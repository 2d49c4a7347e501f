import QtQuick

// The board screen's parts of the views' state, as the tests set them: an open board at 100 %
// with nothing to undo, the select tool, no popup and nothing selected.
QtObject {
    property var remoteCursors: null
    property QtObject boardScreen: QtObject {
        property bool loaded: true
        property string loadError: ""
        property string title: "Roadmap"
        property bool titleEditing: false
        property string titleDraft: ""
        property real titleBoxWidth: 80
        property bool canUndo: false
        property bool canRedo: false
        property string zoomLabel: "100%  ▾"
        property bool zoomMenuOpen: false
        property string boardMenu: ""
        property bool timerShown: false
        property bool svgEmoji: false
        property string svgQuery: ""
        property string svgStatus: ""
        property var svgCells: []
        property point progressBannerAt: Qt.point(8, 8)
        property point errorBannerAt: Qt.point(8, 8)
        property bool pickerShown: false
        property point pickerAt: Qt.point(8, 8)
        property bool remoteCursorsShown: true
        property string currentTool: "select"
        property string openToolPopup: ""
        property var toolSettings: ({penColor: "#1f1f1f", penThickness: 3, hlColor: "#ffe14d", hlThickness: 20,
                                     hlOpacity: 40, fdColor: "#1f1f1f", fdSize: 8, fdThinning: 50, fdSmoothing: 50,
                                     shapeKind: "rect", lineKind: "straight", lineArrow: false, selectMode: "box",
                                     stickerColor: "#fff7ae", stickerStack: false, framePreset: "custom",
                                     tableRows: 3, tableCols: 3})
        property int uploadPercent: -1
        property string uploadText: ""
        property string uploadError: ""
        property real toolPopupOffset: 0
        property var colorPicker: ({open: false, hue: 0, saturation: 0, value: 0, hexInput: "", customColors: [],
                                    recentColors: []})
    }
    property QtObject selectionToolbar: QtObject {
        property var controls: null
        property bool visible: false
        property point at: Qt.point(0, 0)
        property real width: 0
        property string subpopup: ""
        property point subpopupAt: Qt.point(0, 0)
        property var subpopupBody: null
        property bool linkOpen: false
        property point linkAt: Qt.point(0, 0)
        property var linkEditor: ({})
    }
    property QtObject topBar: QtObject {
        property bool supportOpen: false
    }
}
