import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Fennic

// The booking form: the operator types the event's booking number on the keypad and submits it.
Page {
    id: page

    objectName: "LaunchForm"

    LaunchFormState {
        id: form
    }

    // Covered by the event's screens, the form keeps no picture: a full-screen picture costs its
    // pixels twice, decoded and (with OpenGL) in the driver's texture, for the whole event day.
    // Decoded on the UI thread: decoded on Qt's picture thread, under Wine the kiosk then at times
    // did not end when closed (the installer's close at an update).
    background: Image {
        objectName: "formBackground"
        source: page.visible ? AppContext.assetUrl("background.jpg") : ""
        fillMode: Image.PreserveAspectCrop
        cache: false
    }

    BusyIndicator {
        objectName: "bookingProgress"
        anchors.centerIn: parent
        visible: form.isLoading
        running: visible
    }

    ColumnLayout {
        objectName: "bookingContent"
        anchors.centerIn: parent
        visible: !form.isLoading
        spacing: 0

        // The two lines wrap rather than leave the window when a language makes them long.
        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: page.width - 48
            text: qsTr("WELCOME!")
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 22
            font.bold: true
            color: Theme.surfaceText
        }
        Item { implicitHeight: 10 }
        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: page.width - 48
            text: qsTr("PLEASE, ENTER YOUR BOOKING NUMBER")
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 18
            font.weight: Font.DemiBold
            color: Theme.surfaceText
        }
        Item { implicitHeight: 60 }

        // Read-only: only the keypad changes it, and no cursor is shown.
        Rectangle {
            objectName: "bookingNumberField"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 400
            implicitHeight: 50
            radius: 25
            color: "white"

            Text {
                objectName: "bookingNumberText"
                anchors.fill: parent
                anchors.leftMargin: 25
                anchors.rightMargin: 25
                text: form.bookingNumber
                textFormat: Text.PlainText
                elide: Text.ElideLeft
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 16
                font.bold: true
                color: Theme.primary
            }
        }
        Item { implicitHeight: 40 }

        Grid {
            id: keypad

            readonly property real keyWidth: (width - 2 * columnSpacing) / 3

            objectName: "keypad"
            Layout.alignment: Qt.AlignHCenter
            width: page.height / 2
            columns: 3
            rowSpacing: 20
            columnSpacing: 50

            Repeater {
                model: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "", "0", "CLEAR"]

                delegate: Item {
                    id: cell

                    required property string modelData
                    readonly property bool isDigit: modelData !== "" && modelData !== "CLEAR"

                    width: keypad.keyWidth
                    height: keypad.keyWidth / 2

                    Button {
                        id: key

                        objectName: cell.modelData === "CLEAR" ? "keyClear" : "key" + cell.modelData
                        anchors.fill: parent
                        visible: cell.modelData !== ""
                        onClicked: cell.isDigit ? form.pressDigit(Number(cell.modelData))
                                                : form.pressClear()
                        contentItem: Text {
                            //: The keypad's key that empties the booking number.
                            text: cell.isDigit ? cell.modelData : qsTr("CLEAR")
                            textFormat: Text.PlainText
                            color: cell.isDigit ? Theme.primary : Theme.primaryText
                            font.pixelSize: cell.isDigit ? 16 : 12
                            font.weight: cell.isDigit ? Font.Medium : Font.Light
                            // CLEAR in a longer language shrinks to fit its key.
                            fontSizeMode: Text.Fit
                            minimumPixelSize: 7
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: RaisedFace {
                            radius: 6
                            pressed: key.down
                            color: !cell.isDigit ? (form.isClearEnabled ? Theme.primary : Theme.secondary)
                                 : cell.modelData === "0" ? Theme.buttonFace : "white"
                        }
                    }
                }
            }
        }
        Item { implicitHeight: 80 }

        OrderButton {
            objectName: "submitButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 200
            Layout.preferredHeight: 50
            text: qsTr("SUBMIT")
            textColor: "white"
            radius: 30
            color: form.isSubmitEnabled ? Theme.primary : Theme.secondary
            onClicked: form.pressSubmit()
        }
    }

    ExitFullScreen {
        anchors.fill: parent
    }

    UpdaterWidget {
        anchors.fill: parent
    }
}
