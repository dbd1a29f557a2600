import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Fennic

// The booking form's update notice: the "Update Ready" card 10 from the right and bottom edges
// while a newer build's installer waits, nothing otherwise. It lies over the whole form, and
// everything but the card lets touches through to the form.
Item {
    id: widget

    UpdaterWidgetState {
        id: updater
    }

    Rectangle {
        objectName: "updateCard"
        visible: updater.noticeShown
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 10
        anchors.bottomMargin: 10
        width: 380
        height: content.implicitHeight + 2 * content.anchors.margins
        radius: 16
        color: Theme.surface
        border.color: Theme.surfaceVariant

        ColumnLayout {
            id: content

            anchors.fill: parent
            anchors.margins: 20
            spacing: 8

            Label {
                objectName: "updateTitle"
                Layout.fillWidth: true
                text: qsTr("Update Ready")
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: 20
                font.bold: true
                color: Theme.surfaceText
            }
            Label {
                objectName: "updateVersionText"
                Layout.fillWidth: true
                //: %1 is the new version, as in 1.2.0.
                text: qsTr("Version %1 is now ready to be installed!").arg(updater.version)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: Theme.surfaceText
            }
            Label {
                objectName: "updateRunningText"
                Layout.fillWidth: true
                //: %1 is the version running now, as in 1.1.0.
                text: qsTr("You are currently running version %1.").arg(updater.runningVersion)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: Theme.surfaceVariantText
            }
            Label {
                objectName: "updateAdviceText"
                Layout.fillWidth: true
                text: qsTr("Update now to get the latest features and fixes.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: Theme.surfaceVariantText
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 8
                spacing: 12

                Button {
                    objectName: "updateLaterButton"
                    text: qsTr("Later")
                    flat: true
                    onClicked: updater.later()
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
                Button {
                    id: install

                    objectName: "updateInstallButton"
                    text: qsTr("Install Now")
                    onClicked: updater.installNow()
                    contentItem: RowLayout {
                        spacing: 8

                        // The install icon: an arrow down into a tray.
                        Canvas {
                            objectName: "updateInstallIcon"
                            implicitWidth: 16
                            implicitHeight: 16
                            onPaint: {
                                const context = getContext("2d")
                                context.reset()
                                context.strokeStyle = Theme.primaryText
                                context.lineWidth = 2
                                context.beginPath()
                                context.moveTo(8, 1)
                                context.lineTo(8, 10)
                                context.moveTo(4, 6)
                                context.lineTo(8, 10)
                                context.lineTo(12, 6)
                                context.moveTo(2, 11)
                                context.lineTo(2, 14)
                                context.lineTo(14, 14)
                                context.lineTo(14, 11)
                                context.stroke()
                            }
                        }
                        Text {
                            text: install.text
                            textFormat: Text.PlainText
                            color: Theme.primaryText
                            font.pixelSize: 14
                            font.weight: Font.Medium
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                    background: Rectangle {
                        implicitHeight: 40
                        radius: 20
                        color: install.down ? Theme.secondary : Theme.primary
                    }
                }
            }
        }
    }
}
