#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// libgphoto2's virtual camera in a temporary folder, as the tests drive it: its card
// (VCAMERADIR) with the JPEGs that the camera's captures give in turn, the first picture the
// first JPEG, its live-view frames in card/liveview/ (looped in their order; ptp2 drops the first
// it fetches),
// a port folder holding the virtual USB driver alone (beside the real one the virtual port is not
// listed) and its control file for faults (VCAMERA_CONTROL). The environment points libgphoto2
// at them, and at the camera drivers `camlibs`, while the card lives.
class VirtualCameraCard
{
public:
    VirtualCameraCard(const QList<QByteArray> &photos, const QList<QByteArray> &liveViewFrames,
                      const QString &vusbFolder, const QString &camlibs);
    ~VirtualCameraCard();
    VirtualCameraCard(const VirtualCameraCard &) = delete;
    VirtualCameraCard &operator=(const VirtualCameraCard &) = delete;

    // Whether every file and link was made.
    bool isValid() const { return m_valid; }
    // The card's JPEGs in the order the camera takes them.
    QStringList cardFiles() const { return m_cardFiles; }
    // A path in the card's temporary folder.
    QString path(const QString &name) const;
    // Replaces the control file whole, so that the camera never reads half of it; empty: no
    // fault.
    bool setControl(const QString &rules) const;
    // Takes the live-view folder away (the camera then lists no live-view operations) or puts
    // it back.
    bool setLiveView(bool on) const;

private:
    QTemporaryDir m_dir;
    QStringList m_cardFiles;
    bool m_valid = false;
};
