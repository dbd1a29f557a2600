/*
 * Builds a folder for libgphoto2's virtual camera and points the library at it through environment
 * variables. The constructor lays out the card, the driver and the control file, gathers failures
 * in one flag and then sets the variables; the destructor removes them again. The variables belong
 * to the whole process, so a second card made while one lives would redirect both.
 */
#include "virtual_camera_card.h"

#include "virtual_camera_control.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const char *const environment[] = {"IOLIBS", "CAMLIBS", "VCAMERADIR", "VCAMERA_CONTROL"};

// libgphoto2's drivers end so.
#ifdef Q_OS_WIN
const QLatin1String driverSuffix(".dll");
#else
const QLatin1String driverSuffix(".so");
#endif

// On Windows the virtual camera reads no folder named with forward slashes.
QByteArray native(const QString &path)
{
    return QDir::toNativeSeparators(path).toLocal8Bit();
}

bool write(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // commit() puts the file in place only after a full write; a short write leaves the path as it
    // was.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

VirtualCameraCard::VirtualCameraCard(const QList<QByteArray> &photos,
                                     const QList<QByteArray> &liveViewFrames,
                                     const QString &vusbFolder, const QString &camlibs)
{
    const QDir dir(m_dir.path());
    m_valid =
        m_dir.isValid() && dir.mkpath("card/liveview") && dir.mkpath("iolibs") &&
        QFile::copy(vusbFolder + "/vusb" + driverSuffix, path("iolibs/vusb" + driverSuffix)) &&
        setControl({});
    for (qsizetype i = 0; i < photos.size(); ++i) {
        m_cardFiles << path(QStringLiteral("card/DSC_%1.JPG").arg(i + 1, 4, 10, QChar('0')));
        // After a first failure nothing more is written, though m_cardFiles still gets each name.
        // Index 0 gives DSC_0001.JPG.
        m_valid = m_valid && write(m_cardFiles.last(), photos[i]);
    }
    for (qsizetype i = 0; i < liveViewFrames.size(); ++i)
        m_valid = m_valid && write(path("card/liveview/frame-%1.jpg").arg(i), liveViewFrames[i]);
    qputenv("IOLIBS", native(path("iolibs")));
    qputenv("CAMLIBS", camlibs.toLocal8Bit());
    qputenv("VCAMERADIR", native(path("card")));
    qputenv("VCAMERA_CONTROL", native(path("control")));
}

VirtualCameraCard::~VirtualCameraCard()
{
    for (const char *name : environment)
        qunsetenv(name);
}

QString VirtualCameraCard::path(const QString &name) const
{
    return QDir(m_dir.path()).filePath(name);
}

bool VirtualCameraCard::setControl(const QString &rules) const
{
    return writeVirtualCameraControl(path("control"), rules);
}

bool VirtualCameraCard::setLiveView(bool on) const
{
    const QString here = path("card/liveview"), away = path("liveview-away");
    // The folder already lies where it is wanted, so a repeated call succeeds without a rename,
    // whose source would be gone.
    if (QFileInfo::exists(on ? here : away))
        return true;
    return QDir().rename(on ? away : here, on ? here : away);
}
