import QtQuick
import QtQuick.Controls.Basic
import Fennic

// Stands in for a screen that is not built yet; shows the screen's name.
Page {
    id: page

    required property string screenName

    objectName: screenName
    background: Rectangle { color: Theme.background }

    Label {
        anchors.centerIn: parent
        text: page.screenName
        font: Theme.displayLarge
        color: Theme.secondary
    }
}
