import QtQuick
import Fennic

// The operator's hidden way out of full screen, laid over a page as its last child:
//     ExitFullScreen { anchors.fill: parent }
// A long press in the page's top-right corner turns the window into an ordinary one a moment
// later. It draws nothing and only watches: every press still reaches what lies under it.
//
// Two passive long-press handlers, because of how Qt Quick hands out presses: a handler above a
// button takes a mouse press away from the button (not a touch), and a handler below a button
// never sees a press the button has grabbed. So touches are watched from above the page, where
// they reach this handler and the buttons alike, and mouse and pen presses from below it, after
// the page's own controls had them. The long-press delay and the movement tolerance are the
// toolkit's own in both.
Item {
    id: root

    // From the long press to the window change, in milliseconds.
    property alias resizeDelay: gesture.resizeDelay

    objectName: "exitFullScreen"

    ExitFullScreenGesture {
        id: gesture
    }

    TapHandler {
        id: touchPress

        objectName: "exitFullScreenTouch"
        acceptedDevices: PointerDevice.TouchScreen
        gesturePolicy: TapHandler.DragThreshold
        onLongPressed: gesture.handleLongPress(touchPress.point.pressPosition, root.width)
    }

    TapHandler {
        id: mousePress

        objectName: "exitFullScreenMouse"
        // On the item that holds the page's content: it has a press after all of its children.
        parent: root.parent
        acceptedDevices: PointerDevice.AllDevices & ~PointerDevice.TouchScreen
        gesturePolicy: TapHandler.DragThreshold
        onLongPressed: gesture.handleLongPress(
                           root.mapFromItem(mousePress.parent, mousePress.point.pressPosition),
                           root.width)
    }
}
