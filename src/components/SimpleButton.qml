import QtQuick
import QtQuick.Controls.Basic

// A fixed-size box (200 x 70 everywhere) holding a raised button with an upper-case label. A label
// too long for one line wraps, and shrinks when two lines do not hold it either.
Item {
    id: box

    property alias text: button.text
    property color color: Theme.primary
    signal pressed

    width: 200
    height: 70

    Button {
        id: button

        objectName: box.objectName + "Button"
        anchors.fill: parent
        onClicked: box.pressed()
        contentItem: Text {
            text: button.text.toUpperCase()
            textFormat: Text.PlainText
            color: "#EFFFFF"
            font.pixelSize: 14
            font.bold: true
            wrapMode: Text.WordWrap
            fontSizeMode: Text.Fit
            minimumPixelSize: 9
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: RaisedFace {
            color: box.color
            radius: height / 2
            pressed: button.down
        }
    }
}
