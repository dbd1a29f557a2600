import QtQuick
import QtQuick.Controls.Basic
import Fennic

// Print-only mode, after PRINT: the strip is printing. Back to the start screen with
// BACK TO START or after the time-out.
Page {
    id: page

    objectName: "PrintOnlyScreen"

    ResultScreenState {
        id: result

        objectName: "resultScreenState"
        kind: ResultScreenState.PrintOnly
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
            objectName: "printingPanel"
            anchors.horizontalCenter: parent.horizontalCenter
            width: panelContent.width + 2 * 280
            height: panelContent.height + 2 * 20
            radius: 50
            color: Qt.rgba(Theme.secondary.r, Theme.secondary.g, Theme.secondary.b, 0.9)

            Column {
                id: panelContent

                anchors.centerIn: parent

                Item { width: 1; height: 100 }
                PanelText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("PRINTING...")
                }
                Item { width: 1; height: 50 }
                // A fixed text: it does not follow the configured time-out.
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("20 seconds to print...")
                    textFormat: Text.PlainText
                    color: "#9CEFFFFF"
                    font.pixelSize: 20
                }
                Item { width: 1; height: 100 }
                ProgressRing {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 10
                    height: 10
                }
                Item { width: 1; height: 350 }
            }
        }
        Item { width: 1; height: 50 }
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
