import QtQuick

// A text on the coloured panel of a result screen: near-white, bold, size 30, lines centred,
// drawn as written.
Text {
    textFormat: Text.PlainText
    color: Theme.nearWhite
    font.pixelSize: 30
    font.bold: true
    horizontalAlignment: Text.AlignHCenter
}
