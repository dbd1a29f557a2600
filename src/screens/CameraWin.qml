import QtQuick
import QtQuick.Controls.Basic
import QtMultimedia
import Fennic

// The camera screen of a capture series, laid out in its own bounds (the capture screen's large
// frame): the live preview cut to the largest centred square, the flash, the countdown, "Get
// ready!", the processing overlay, the close control and the message bar.
Item {
    id: root

    // The event's picture, shown in the preview's place when the camera has no preview.
    property url picture

    objectName: "CameraWin"

    CameraWinState {
        id: camera

        objectName: "cameraWinState"
        previewSink: preview.videoSink
        window: root.Window.window
    }

    // The largest centred square; the preview covers it as the camera delivers it, unmirrored.
    // Black until the first frame arrives, as a video surface is. A camera without a preview
    // shows the event's picture there instead, under the countdown.
    Rectangle {
        id: previewSquare

        objectName: "previewSquare"
        anchors.centerIn: parent
        width: Math.min(root.width, root.height)
        height: width
        clip: true
        visible: camera.isCameraInitialized
        color: "black"

        VideoOutput {
            id: preview

            objectName: "preview"
            anchors.fill: parent
            visible: camera.hasPreview
            fillMode: VideoOutput.PreserveAspectCrop
        }
        Image {
            objectName: "pictureInsteadOfPreview"
            anchors.fill: parent
            visible: !camera.hasPreview
            source: visible ? root.picture : ""
            sourceSize.width: width
            sourceSize.height: height
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
        }
    }

    Rectangle {
        objectName: "flashLayer"
        anchors.fill: previewSquare
        visible: camera.isCameraInitialized
        color: "white"
        opacity: camera.flashOpacity
    }

    // Opening the camera, and trying again while none is available.
    Column {
        anchors.centerIn: parent
        spacing: 20
        visible: !camera.isCameraInitialized && !camera.halted

        BusyIndicator {
            objectName: "cameraLoading"
            anchors.horizontalCenter: parent.horizontalCenter
            running: parent.visible
        }
        Label {
            objectName: "cameraUnavailable"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, root.width - 40)
            visible: camera.cameraUnavailable
            text: qsTr("Camera not available")
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 24
            font.weight: Font.Bold
            color: Theme.surfaceText
        }
    }

    Text {
        objectName: "countdownText"
        anchors.centerIn: parent
        visible: camera.countdown >= 1
        text: camera.countdown
        textFormat: Text.PlainText
        font.pixelSize: 300
        font.weight: Font.Bold
        color: Qt.rgba(1, 1, 1, 0.55)
    }

    // One line across the frame: a longer text shrinks rather than leave it.
    Text {
        objectName: "getReadyText"
        anchors.fill: parent
        anchors.margins: 20
        visible: camera.showGetReady
        text: qsTr("Get ready!")
        textFormat: Text.PlainText
        fontSizeMode: Text.Fit
        minimumPixelSize: 24
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 70
        font.weight: Font.Bold
        color: Qt.rgba(1, 1, 1, 0.95)
    }

    Column {
        objectName: "processingOverlay"
        anchors.centerIn: parent
        spacing: 20
        visible: camera.isProcessing

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: parent.visible
            palette.dark: "white"
        }
        Text {
            objectName: "processingText"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, root.width - 40)
            text: qsTr("Processing images...")
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 30
            font.weight: Font.Bold
            color: "white"
        }
    }

    // Abandons the series: the start screen replaces the capture screen.
    RoundButton {
        id: closeButton

        objectName: "closeButton"
        anchors.left: parent.left
        anchors.leftMargin: 100
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 100
        width: 56
        height: 56
        visible: camera.canClose
        onClicked: camera.abandon()

        background: Rectangle {
            radius: width / 2
            color: Qt.rgba(0, 0, 0, closeButton.down ? 0.7 : 0.5)
        }
        // A white cross, drawn rather than taken from a font.
        contentItem: Item {
            Repeater {
                model: [45, -45]

                Rectangle {
                    required property int modelData

                    anchors.centerIn: parent
                    width: 24
                    height: 3
                    radius: 1.5
                    rotation: modelData
                    color: "white"
                }
            }
        }
    }

    // A transient message at the bottom of the screen's area.
    Rectangle {
        objectName: "messageBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: messageText.implicitHeight + 28
        visible: camera.message !== ""
        color: "#323232"

        Text {
            id: messageText

            objectName: "messageText"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            text: camera.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 16
            color: "white"
        }
    }
}
