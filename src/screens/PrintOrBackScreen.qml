import QtQuick
import QtQuick.Controls.Basic
import Fennic

// The strip of the visit over the event's start picture, with BACK TO START and PRINT. While
// the strip goes to the printer (and the booth service) a panel over it says so.
Page {
    id: page

    objectName: "PrintOrBackScreen"

    PrintOrBackState {
        id: printOrBack

        objectName: "printOrBackState"
    }

    background: Image {
        objectName: "backgroundPicture"
        source: printOrBack.background
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: false
    }

    Image {
        objectName: "stripPicture"
        anchors.centerIn: parent
        height: 700
        width: implicitHeight > 0 ? Math.round(height * implicitWidth / implicitHeight) : 0
        sourceSize.height: height
        fillMode: Image.PreserveAspectFit
        source: printOrBack.stripPicture
        asynchronous: true
        cache: false
    }

    Rectangle {
        objectName: "processingPanel"
        anchors.centerIn: parent
        width: 500
        height: 500
        visible: printOrBack.isProcessing
        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.9)

        Column {
            anchors.centerIn: parent
            width: parent.width - 2 * 50
            spacing: 20

            ProgressRing {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 48
                height: 48
                running: printOrBack.isProcessing
            }
            Text {
                objectName: "processingText"
                width: parent.width
                text: qsTr("Processing images...")
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.nearWhite
                font.pixelSize: 30
                font.bold: true
            }
        }
    }

    SimpleButton {
        objectName: "backButton"
        anchors.left: parent.left
        anchors.leftMargin: 30
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 30
        //: A button label, shown in upper case.
        text: qsTr("Back to Start")
        color: printOrBack.isBackEnabled ? Theme.primary : Theme.secondary
        onPressed: printOrBack.backToStart()
    }

    SimpleButton {
        objectName: "printButton"
        anchors.right: parent.right
        anchors.rightMargin: 30
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 30
        //: A button label, shown in upper case.
        text: qsTr("Print")
        color: printOrBack.isPrintEnabled ? Theme.primary : Theme.secondary
        onPressed: printOrBack.print()
    }

    ExitFullScreen {
        anchors.fill: parent
    }
}
