import QtQuick
import QtQuick.Controls.Basic
import Fennic

// The upload of the strip failed: no QR code for this visit. No button; back to the start
// screen after the time-out.
Page {
    id: page

    objectName: "NoQrScreen"

    ResultScreenState {
        id: result

        objectName: "resultScreenState"
        kind: ResultScreenState.NoQr
    }

    background: Image {
        objectName: "backgroundPicture"
        source: result.background
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: false
    }

    Column {
        anchors.centerIn: parent
        // The sizes are the kiosk screen's; a smaller window (the operator's) shows it shrunk.
        scale: Math.min(1, parent.width / width, parent.height / height)

        Rectangle {
            objectName: "noQrPanel"
            anchors.horizontalCenter: parent.horizontalCenter
            width: panelContent.width + 2 * 50
            height: panelContent.height + 2 * 50
            color: Qt.rgba(Theme.secondary.r, Theme.secondary.g, Theme.secondary.b, 0.8)

            Column {
                id: panelContent

                anchors.centerIn: parent

                PanelText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    //: The photos could not be uploaded, so no QR code leads to them.
                    text: qsTr("NO QR FOR THAT PHOTOS").toUpperCase()
                }
                ProgressRing {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 50
                    height: 50
                }
                Item { width: 1; height: 50 }
                PanelText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    //: Shown in upper case.
                    text: qsTr("please, check your internet connection").toUpperCase()
                }
            }
        }
        Item { width: 1; height: 50 }
    }

    ExitFullScreen {
        anchors.fill: parent
    }
}
