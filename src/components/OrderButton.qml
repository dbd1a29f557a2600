import QtQuick
import QtQuick.Controls.Basic

// The filled, strongly rounded button that carries SUBMIT. A label too long for the button
// shrinks to fit it.
Button {
    id: button

    property color color: Theme.primary
    property color textColor: Theme.primaryText
    property real radius: 30

    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        color: button.textColor
        font.pixelSize: 14
        font.weight: Font.Medium
        font.letterSpacing: 0.1
        fontSizeMode: Text.Fit
        minimumPixelSize: 9
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: RaisedFace {
        color: button.color
        radius: button.radius
        pressed: button.down
    }
}
