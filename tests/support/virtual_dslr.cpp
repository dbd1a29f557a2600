/*
 * Lays out a temporary folder as a virtual camera's card and port folder, then sets the
 * environment variables that lead libgphoto2 there. The destructor unsets them before m_dir, as a
 * member, removes the folder.
 */
#include "virtual_dslr.h"

#include "test_files.h"

#include <QDir>
#include <QFile>

VirtualDslr::VirtualDslr(const QString &vusbFolder, const QString &camlibs,
                         const QByteArrayList &card, const QByteArrayList &liveViewFrames)
{
    const QDir dir(m_dir.path());
    // qFatal ends the whole process, so the lines below can count on the folders and the driver
    // link.
    if (!dir.mkpath("card/liveview") || !dir.mkpath("iolibs") ||
        !QFile::link(vusbFolder + "/vusb.so", dir.filePath("iolibs/vusb.so")))
        qFatal("cannot make the virtual camera in %s", qPrintable(m_dir.path()));
    for (qsizetype i = 0; i < card.size(); ++i) {
        m_cardFiles << dir.filePath(
            QStringLiteral("card/DSC_%1.JPG").arg(i + 1, 4, 10, QChar('0')));
        writeFile(m_cardFiles.last(), card[i]);
    }
    // The folder was made above in any case, so without frames it has to go again.
    if (liveViewFrames.isEmpty())
        QDir(dir.filePath("card/liveview")).removeRecursively();
    for (qsizetype i = 0; i < liveViewFrames.size(); ++i)
        writeFile(dir.filePath(QStringLiteral("card/liveview/frame-%1.jpg").arg(i)),
                  liveViewFrames[i]);
    qputenv("IOLIBS", dir.filePath("iolibs").toLocal8Bit());
    qputenv("CAMLIBS", camlibs.toLocal8Bit());
    qputenv("VCAMERADIR", dir.filePath("card").toLocal8Bit());
}

VirtualDslr::~VirtualDslr()
{
    qunsetenv("IOLIBS");
    qunsetenv("CAMLIBS");
    qunsetenv("VCAMERADIR");
}
