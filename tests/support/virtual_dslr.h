#pragma once

#include <QByteArrayList>
#include <QString>
#include <QTemporaryDir>

// libgphoto2's virtual camera, a Nikon D750 on its virtual USB port, with a card and a live view
// of the test's own in a temporary folder: while it lives, libgphoto2 finds this camera alone
// (IOLIBS names a folder holding only the virtual port driver) and each camera opened takes the
// card's JPEGs in turn, the first picture the first JPEG. Its live view loops over the frames in
// their order (libgphoto2's ptp2 driver drops the first it fetches); without frames the camera
// has no live view. The environment it sets is the process's: one at a time, made and dropped
// while no camera is open.
class VirtualDslr
{
public:
    // `vusbFolder` holds the build's vusb.so, `camlibs` its camera drivers.
    VirtualDslr(const QString &vusbFolder, const QString &camlibs, const QByteArrayList &card,
                const QByteArrayList &liveViewFrames);
    ~VirtualDslr();
    VirtualDslr(const VirtualDslr &) = delete;
    VirtualDslr &operator=(const VirtualDslr &) = delete;

    // The card's JPEGs in the order the camera takes them.
    QStringList cardFiles() const { return m_cardFiles; }

private:
    QTemporaryDir m_dir;
    QStringList m_cardFiles;
};
