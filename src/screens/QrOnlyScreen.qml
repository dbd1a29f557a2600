import QtQuick
import QtQuick.Controls.Basic
import Fennic

// QR-only mode: the strip of the visit beside the QR code of its download page. Back to the
// start screen with BACK TO START or after the time-out.
Page {
    id: page

    objectName: "QrOnlyScreen"

    ResultScreenState {
        id: result

        objectName: "resultScreenState"
        kind: ResultScreenState.QrOnly
    }

    background: Image {
        objectName: "backgroundPicture"
        source: result.background
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: false
    }

    Item {
        anchors.fill: parent
        anchors.margins: 8

        Column {
            anchors.centerIn: parent
            // The sizes are the kiosk screen's; a smaller window (the operator's) shows it shrunk.
            scale: Math.min(1, parent.width / width, parent.height / height)

            Item { width: 1; height: 50 }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                padding: 8
                spacing: 50

                Image {
                    objectName: "stripPicture"
                    anchors.verticalCenter: parent.verticalCenter
                    height: 520
                    width: implicitHeight > 0 ? Math.round(height * implicitWidth / implicitHeight) : 0
                    sourceSize.height: height
                    fillMode: Image.PreserveAspectFit
                    source: result.stripPicture
                    asynchronous: true
                    cache: false
                }
                Rectangle {
                    objectName: "qrPanel"
                    anchors.verticalCenter: parent.verticalCenter
                    width: panelContent.width + 2 * 70
                    height: panelContent.height + 2 * 10
                    color: Qt.rgba(Theme.secondary.r, Theme.secondary.g, Theme.secondary.b, 0.9)

                    Column {
                        id: panelContent

                        anchors.centerIn: parent

                        PanelText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: qsTr("TAKE YOUR PHONE AND SCAN THE QR CODE")
                        }
                        Item { width: 1; height: 50 }
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 300
                            height: 300
                            color: "white"

                            QrCode {
                                objectName: "qrCode"
                                anchors.fill: parent
                                anchors.margins: 10
                                squareSize: 280
                                text: result.qrText
                            }
                        }
                        Item { width: 1; height: 20 }
                        PanelText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            //: On two lines.
                            text: qsTr("DOWNLOAD PHOTO \n ON YOUR DEVICE AND SHARE IT")
                        }
                    }
                }
            }
            Item { width: 1; height: 40 }
            SimpleButton {
                objectName: "backButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("BACK TO START")
                color: result.isBackEnabled ? Theme.primary : Theme.secondary
                onPressed: result.backToStart()
            }
            Item { width: 1; height: 10 }
        }
    }

    ExitFullScreen {
        anchors.fill: parent
    }
}
