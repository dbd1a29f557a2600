import QtQuick

// The face of a raised button: a filled rounded rectangle over a soft shadow that shrinks while
// the button is held down.
Item {
    id: face

    property color color: Theme.primary
    property real radius: 6
    property bool pressed: false

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: face.pressed ? 1 : 2
        anchors.bottomMargin: face.pressed ? -1 : -3
        radius: face.radius
        color: "#33000000"
    }
    Rectangle {
        anchors.fill: parent
        radius: face.radius
        color: face.pressed ? Qt.darker(face.color, 1.08) : face.color
    }
}
