import QtQuick
import QtQuick.Controls.Basic
import Fennic

// The screen of a capture series: the camera view in the large frame, the small frames filling
// with the photos. The camera view itself replaces this screen when the series ends.
Page {
    id: page

    // Declared once, here: the running series lives in it and survives every layout change.
    readonly property Item camera: cameraView

    objectName: "FotoScreen"
    background: Rectangle { color: "black" }

    FotoScreenState {
        id: foto

        window: page.Window.window
    }

    FrameLayout {
        anchors.fill: parent
        background: foto.background
        photos: foto.photos

        CameraWin {
            id: cameraView

            anchors.fill: parent
            picture: foto.background
            // Laid out in the frame's 600 x 600, then drawn smaller about its centre for a small
            // preview; never larger, so all of it stays inside the frame.
            scale: foto.cameraScale
        }
    }

    ExitFullScreen {
        anchors.fill: parent
    }
}
