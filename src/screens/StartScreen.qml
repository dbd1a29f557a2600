import QtQuick
import QtQuick.Controls.Basic
import Fennic

// The attract screen: the event's start picture over the whole screen; a tap starts the capture.
Page {
    id: page

    objectName: "StartScreen"
    background: Rectangle { color: "black" }

    StartScreenState {
        id: start
    }

    // Shown again (a result screen returned here): look for the picture again.
    StackView.onActivating: start.checkPicture()

    BusyIndicator {
        objectName: "startProgress"
        anchors.centerIn: parent
        visible: start.status === StartScreenState.Checking
        running: visible
    }

    Label {
        objectName: "startError"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 48)
        visible: start.status === StartScreenState.Failed
        //: %1 is why the start picture could not be looked for, in English.
        text: qsTr("Error: %1").arg(start.errorText)
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Theme.error
    }

    Image {
        objectName: "startPicture"
        anchors.fill: parent
        visible: start.status === StartScreenState.Ready
        source: start.picture
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: false

        TapHandler {
            onTapped: start.handleTap()
        }
    }

    ExitFullScreen {
        anchors.fill: parent
    }
}
