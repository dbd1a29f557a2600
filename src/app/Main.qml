import QtQuick
import QtQuick.Controls.Basic
import Fennic

// The root view: the window, the theme and the route stack. Navigator decides what is shown;
// this file alone turns its requests into StackView operations.
ApplicationWindow {
    id: window

    objectName: "mainWindow"
    title: "FennicApp"
    width: 1280
    height: 720
    color: Theme.background
    locale: Qt.locale("en_US")
    palette.window: Theme.background
    palette.windowText: Theme.surfaceText
    palette.button: Theme.primary
    palette.buttonText: Theme.primaryText
    palette.highlight: Theme.primary
    palette.highlightedText: Theme.primaryText
    palette.base: Theme.surface
    palette.text: Theme.surfaceText

    Behavior on color { ColorAnimation { duration: Theme.themeAnimationMs } }

    StackView {
        id: routeStack

        // Set just before each operation: a FadeRoute or the plain page transition.
        property bool fade: true

        objectName: "routeStack"
        anchors.fill: parent

        readonly property Transition fadeIn: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Theme.fadeRouteMs }
        }
        readonly property Transition fadeOut: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Theme.fadeRouteMs }
        }
        readonly property Transition pageIn: Transition {
            ParallelAnimation {
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Theme.fadeRouteMs; easing.type: Easing.OutCubic }
                NumberAnimation { property: "y"; from: routeStack.height * 0.08; to: 0; duration: Theme.fadeRouteMs; easing.type: Easing.OutCubic }
            }
        }
        // The page below stays as it is while the new one comes in on top.
        readonly property Transition holdStill: Transition {
            PauseAnimation { duration: Theme.fadeRouteMs }
        }

        pushEnter: fade ? fadeIn : pageIn
        pushExit: holdStill
        replaceEnter: fade ? fadeIn : pageIn
        replaceExit: holdStill
        popEnter: holdStill
        popExit: fadeOut
    }

    Connections {
        target: AppContext.navigator

        function onNavigationRequested(keep, screen, transition) {
            routeStack.fade = transition === Navigator.FadeRoute
            const page = Qt.resolvedUrl(screen + ".qml")
            if (routeStack.depth === 0)
                routeStack.push(page, {}, StackView.Immediate)
            else if (keep >= routeStack.depth)
                routeStack.push(page)
            else
                routeStack.replace(routeStack.get(keep), page)
        }
    }

    Component {
        id: errorDialogComponent

        ErrorDialog {}
    }

    Connections {
        target: AppContext.navigator

        function onErrorDialogRequested(message) {
            const dialog = errorDialogComponent.createObject(window.contentItem,
                                                             { message: message })
            dialog.dismissed.connect(AppContext.navigator.dialogClosed)
            dialog.open()
        }
    }

    Component.onCompleted: AppContext.navigator.start()
}
