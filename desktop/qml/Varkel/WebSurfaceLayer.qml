import QtQuick
import QtWebEngine
import QtWebChannel

// The live web page over the window: an embed card's page laid out at its page size and scaled
// into its card, or a provider's sign-in page over the whole layer. The program opens, places,
// hides and closes the pages through `webHost`; the pages' events go back to it and take effect
// on the next tick. Placed over the board screen's layers and below the window's dialogs.
Item {
    id: webLayer

    // The program's side of the web views: the handlers below call it.
    required property QtObject webHost
    // The board's part of this layer: an inline page never leaves it.
    property real boardX: 0
    property real boardY: 0
    property real boardWidth: width
    property real boardHeight: height

    // A new page from its properties (generation, signIn, address, profile, scripts, frameX,
    // frameY, pageWidth, pageHeight, pageScale, fillsWindow, hidden); the program destroys it.
    function open(properties) {
        properties.webHost = webLayer.webHost;
        properties.layerWidth = Qt.binding(() => webLayer.width);
        properties.layerHeight = Qt.binding(() => webLayer.height);
        properties.boardX = Qt.binding(() => webLayer.boardX);
        properties.boardY = Qt.binding(() => webLayer.boardY);
        properties.boardWidth = Qt.binding(() => webLayer.boardWidth);
        properties.boardHeight = Qt.binding(() => webLayer.boardHeight);
        return pageComponent.createObject(webLayer, properties);
    }

    Component {
        id: pageComponent

        Item {
            id: page

            // The layer's, bound when the page is opened.
            property var webHost: null
            property real layerWidth: 0
            property real layerHeight: 0
            property real boardX: 0
            property real boardY: 0
            property real boardWidth: 0
            property real boardHeight: 0
            property real generation: 0
            property bool signIn: false
            property url address
            property WebEngineProfile profile: null
            // Each {name, source, subFrames}, run at document creation in the main world.
            property var scripts: []
            property bool hidden: false
            property bool fillsWindow: false
            // The page's top left corner in the layer's coordinates.
            property real frameX: 0
            property real frameY: 0
            property real pageWidth: 1
            property real pageHeight: 1
            property real pageScale: 1
            readonly property bool whole: page.signIn || page.fillsWindow

            objectName: page.signIn ? "signInPage" : "surfacePage"
            x: page.whole ? 0 : page.boardX
            y: page.whole ? 0 : page.boardY
            width: page.whole ? page.layerWidth : page.boardWidth
            height: page.whole ? page.layerHeight : page.boardHeight
            clip: true
            visible: !page.hidden

            QtObject {
                id: ipc

                function postMessage(text) {
                    page.webHost.message(page.generation, String(text));
                }
            }

            WebChannel {
                id: channel

                Component.onCompleted: channel.registerObject("ipc", ipc)
            }

            WebEngineView {
                id: view

                x: page.signIn ? 0 : page.frameX - page.x
                y: page.signIn ? 0 : page.frameY - page.y
                width: page.signIn ? page.width : page.pageWidth
                height: page.signIn ? page.height : page.pageHeight
                transform: Scale {
                    xScale: page.signIn ? 1 : page.pageScale
                    yScale: page.signIn ? 1 : page.pageScale
                }
                profile: page.profile
                webChannel: channel
                backgroundColor: page.signIn ? "white" : "#202020"

                onNavigationRequested: request => {
                    if (!page.webHost.allowNavigation(request.url))
                        request.reject();
                }
                // Never opened here: the program decides what goes to the system browser.
                onNewWindowRequested: request => page.webHost.newWindow(page.generation, request.requestedUrl)
                onLoadingChanged: info => {
                    if (info.status !== WebEngineView.LoadStartedStatus)
                        page.webHost.loaded(page.generation);
                }
                onJavaScriptConsoleMessage: (level, text, line, source) => page.webHost.consoleMessage(text, line, source)
                onRenderProcessTerminated: (status, code) => page.webHost.ended(page.generation, status, code)

                Component.onCompleted: {
                    for (const script of page.scripts) {
                        const made = WebEngine.script();
                        made.name = script.name;
                        made.sourceCode = script.source;
                        made.injectionPoint = WebEngineScript.DocumentCreation;
                        made.worldId = WebEngineScript.MainWorld;
                        made.runsOnSubFrames = script.subFrames;
                        view.userScripts.insert(made);
                    }
                    view.url = page.address;
                }
            }

            // Nothing dropped on the page reaches it.
            DropArea {
                anchors.fill: parent
                onEntered: drag => drag.accept(Qt.IgnoreAction)
                onDropped: drop => drop.accept(Qt.IgnoreAction)
            }

            // Above the page, watching presses without taking them: only a press of the user's
            // own lets the page open the browser.
            Item {
                anchors.fill: parent

                PointHandler {
                    id: presses

                    onActiveChanged: {
                        if (presses.active)
                            page.webHost.pressed(page.generation);
                    }
                }
            }
        }
    }
}
