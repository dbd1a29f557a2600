import QtQuick
import Fennic

// The capture screen's layout over the start picture: a column of three small frames that fill
// with the series' photos and, beside it, the large frame holding the camera view.
Item {
    id: layout

    // The picture behind the frames.
    property url background
    // The photos taken so far (file URLs), in capture order.
    property var photos: []
    // The camera view, given once by the screen: it lives in the large frame and is never
    // created again when the photos change.
    default property alias camera: largeFrame.content

    readonly property real largeFrameSize: 600
    readonly property real frameGap: 40
    // Three small frames and their two gaps are exactly as tall as the large frame.
    readonly property real smallFrameSize: (largeFrameSize - 2 * frameGap) / 3

    Image {
        objectName: "fotoBackground"
        anchors.fill: parent
        source: layout.background
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: false
    }

    Row {
        anchors.centerIn: parent
        spacing: layout.frameGap

        Column {
            objectName: "smallFrames"
            spacing: layout.frameGap

            Repeater {
                model: 3

                Frame {
                    id: smallFrame

                    required property int index
                    readonly property url photo: index < layout.photos.length
                                                 ? layout.photos[index] : ""

                    objectName: "smallFrame" + (index + 1)
                    size: layout.smallFrameSize

                    // The camera's photo, cut to the frame's centred square.
                    Image {
                        objectName: "smallFramePhoto"
                        anchors.fill: parent
                        visible: smallFrame.photo != ""
                        source: smallFrame.photo
                        sourceSize.width: width
                        sourceSize.height: height
                        fillMode: Image.PreserveAspectCrop
                        autoTransform: true
                        asynchronous: true
                        cache: false
                    }

                    Text {
                        objectName: "smallFrameNumber"
                        anchors.centerIn: parent
                        visible: smallFrame.photo == ""
                        text: smallFrame.index + 1
                        textFormat: Text.PlainText
                        font.pixelSize: 50
                        font.weight: Font.Bold
                        color: Theme.primary
                    }
                }
            }
        }

        Frame {
            id: largeFrame

            objectName: "largeFrame"
            size: layout.largeFrameSize
            width: layout.largeFrameSize
        }
    }
}
