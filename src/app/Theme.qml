pragma Singleton

import QtQuick

// The kiosk's light colour scheme, generated from the seed 0xFFEA898F with the primary and
// secondary colours fixed, and its text styles. "xText" is the colour of text drawn on "x"
// (QML reads property names that start with "on" as signal handlers).
QtObject {
    readonly property color seed: "#EA898F"
    readonly property color primary: "#EA898F"
    readonly property color primaryText: "#FFFFFF"
    readonly property color primaryContainer: "#FFDADB"
    readonly property color primaryContainerText: "#40000D"
    readonly property color secondary: "#C8676D"
    readonly property color secondaryText: "#FFFFFF"
    readonly property color secondaryContainer: "#FFDADB"
    readonly property color secondaryContainerText: "#2C1516"
    readonly property color background: "#FFF8F7"
    readonly property color surface: "#FFF8F7"
    readonly property color surfaceText: "#22191A"
    readonly property color surfaceVariant: "#F4DDDD"
    readonly property color surfaceVariantText: "#524344"
    readonly property color outline: "#857373"
    // The face of an ordinary raised button.
    readonly property color buttonFace: "#FFF0EF"
    readonly property color error: "#BA1A1A"
    readonly property color errorText: "#FFFFFF"
    // Text and indicators on the result screens' coloured panels.
    readonly property color nearWhite: "#EFFFFF"

    readonly property font displayLarge: Qt.font({ pixelSize: 72, weight: Font.Bold })
    readonly property font bodyLarge: Qt.font({ pixelSize: 16 })

    // Theme changes and the page transitions.
    readonly property int themeAnimationMs: 200
    readonly property int fadeRouteMs: 300
}
