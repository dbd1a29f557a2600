import QtQuick
import QtQuick.Controls.Basic
import Fennic

// Printed and uploaded: the strip is printing, and a QR code leads to its download page.
// Back to the start screen with BACK TO START or after the time-out.
Page {
    id: page

    objectName: "PrintAndQrScreen"

    ResultScreenState {
        id: result

        objectName: "resultScreenState"
        kind: ResultScreenState.PrintAndQr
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
            objectName: "qrPanel"
            anchors.horizontalCenter: parent.horizontalCenter
            width: panelContent.width + 2 * 180
            height: panelContent.height + 2 * 50
            radius: 50
            color: Qt.rgba(Theme.secondary.r, Theme.secondary.g, Theme.secondary.b, 0.9)

            Column {
                id: panelContent

                anchors.centerIn: parent

                // Fixed content: the printer's progress is not followed.
                PanelText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("PRINTING...")
                }
                ProgressRing {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 50
                    height: 50
                }
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 320
                    height: 320
                    color: "white"

                    QrCode {
                        objectName: "qrCode"
                        anchors.fill: parent
                        anchors.margins: 10
                        squareSize: 300
                        text: result.qrText
                    }
                }
                Item { width: 1; height: 20 }
                PanelText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    //: Shown in upper case, on two lines.
                    text: qsTr("Scan the QR code and \n download your photos").toUpperCase()
                }
            }
        }
        Item { width: 1; height: 30 }
        SimpleButton {
            objectName: "backButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("BACK TO START")
            color: result.isBackEnabled ? Theme.primary : Theme.secondary
            onPressed: result.backToStart()
        }
    }

    ExitFullScreen {
        anchors.fill: parent
    }
}
