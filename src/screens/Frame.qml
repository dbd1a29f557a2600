import QtQuick

// A picture frame: a white face with square corners over a grey drop shadow (70 %, 3 down,
// softened by about 2). Its children are drawn on the face and clipped to it.
Item {
    id: frame

    // The frame's height, and its width unless a width is set.
    property real size
    default property alias content: face.data

    implicitWidth: size
    height: size

    // The softened shadow without a blur effect (Qt 6.4 has none built in): four grey layers, each
    // 1 smaller than the one below, from 2 outside the edge to 1 inside it. Each covers 26 %, so
    // their overlap builds up to 70 % (1 - 0.74^4) and fades out over the edge.
    Item {
        anchors.fill: parent
        anchors.topMargin: 3
        anchors.bottomMargin: -3

        Repeater {
            model: 4

            Rectangle {
                required property int index

                anchors.fill: parent
                anchors.margins: index - 2
                color: Qt.rgba(0.62, 0.62, 0.62, 0.26)
            }
        }
    }

    Rectangle {
        id: face

        anchors.fill: parent
        color: "white"
        clip: true
    }
}
