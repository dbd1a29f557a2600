import QtQuick
import QtQuick.Controls.Basic

// The modal error dialog: title "Oooops!:", the message and one "OK". A tap beside it does
// nothing; "OK" closes it and the dialog destroys itself.
Dialog {
    id: dialog

    required property string message
    signal dismissed

    objectName: "errorDialog"
    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    width: Math.min(560, parent ? parent.width - 48 : 560)
    padding: 24
    //: The title of the dialog that tells why a booking did not go through.
    title: qsTr("Oooops!:")

    background: Rectangle {
        radius: 28
        color: Theme.surface
    }
    header: Label {
        text: dialog.title
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        padding: 24
        bottomPadding: 0
        font.pixelSize: 24
        color: Theme.surfaceText
    }
    contentItem: Label {
        objectName: "errorDialogMessage"
        text: dialog.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 14
        color: Theme.surfaceVariantText
    }
    footer: DialogButtonBox {
        alignment: Qt.AlignRight
        padding: 16
        background: null

        Button {
            objectName: "errorDialogOk"
            text: qsTr("OK")
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            contentItem: Text {
                text: parent.text
                textFormat: Text.PlainText
                color: Theme.primary
                font.pixelSize: 14
                font.weight: Font.Medium
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    onAccepted: close()
    onClosed: {
        dismissed()
        destroy()
    }
}
