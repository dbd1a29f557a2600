import QtQuick

// The result screens' progress indicator: a spinning three-quarter ring in near-white, drawn at
// any size (the print-only screen's is 10 by 10).
Item {
    id: ring

    property color color: Theme.nearWhite
    property bool running: true

    implicitWidth: 50
    implicitHeight: 50

    Canvas {
        id: canvas

        readonly property real lineWidth: Math.max(1.5, Math.min(width, height) / 12)

        anchors.fill: parent
        onPaint: {
            const context = getContext("2d")
            context.reset()
            context.strokeStyle = ring.color
            context.lineWidth = lineWidth
            context.lineCap = "round"
            context.beginPath()
            context.arc(width / 2, height / 2, (Math.min(width, height) - lineWidth) / 2,
                        0, 1.5 * Math.PI)
            context.stroke()
        }
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: ring.running && ring.visible
        }
    }
}
