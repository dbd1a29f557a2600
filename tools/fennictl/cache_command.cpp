#include "cache_command.h"

#include "local_drive_cache/box_store/box_store.h"
#include "local_drive_cache/local_drive_cache.h"
#include "platform/file_lock.h"
#include "platform/image_codec.h"
#include "provider/order_layout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cstdio>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "fennictl cache: %s\n", qUtf8Printable(message));
    return 1;
}

void print(const QString &line)
{
    std::printf("%s\n", qUtf8Printable(line));
}

// Copies the box's files into `copyFolder` while holding its lock, so that a running kiosk
// cannot write meanwhile and is told apart from a closed box. False with `error` set.
bool snapshotBox(const QString &settingsFolder, const QString &name, const QString &copyFolder,
                 QString *error)
{
    const Box::Files files = Box::Files::of(settingsFolder, name);
    if (!QFileInfo::exists(files.data) && !QFileInfo::exists(files.compaction)) {
        *error = QStringLiteral("no cached box for booking %1 in %2").arg(name, settingsFolder);
        return false;
    }
    const bool lockExisted = QFileInfo::exists(files.lock);
    FileLock lock;
    QString lockError;
    if (!lock.acquire(files.lock, &lockError)) {
        *error = QStringLiteral("box %1 is held by a running kiosk (%2)").arg(name, lockError);
        return false;
    }
    const Box::Files copy = Box::Files::of(copyFolder, name);
    for (const auto &[from, to] :
         {std::pair{files.data, copy.data}, std::pair{files.compaction, copy.compaction}})
        if (QFileInfo::exists(from))
            QFile::copy(from, to);
    lock.release();
    if (!lockExisted)
        QFile::remove(files.lock);
    return true;
}

void describePictures(const QString &settingsFolder)
{
    for (const char *name : {"Start.jpg", "Strip.jpg", "Inst.jpg"}) {
        const QString path = settingsFolder + QLatin1Char('/') + QLatin1String(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            print(QStringLiteral("  %1: absent (the default picture is used)")
                      .arg(QLatin1String(name)));
            continue;
        }
        const std::optional<DecodedImage> picture = ImageCodec::decode(file.readAll());
        print(picture ? QStringLiteral("  %1: %2 x %3, %4 bytes")
                            .arg(QLatin1String(name))
                            .arg(picture->image.width())
                            .arg(picture->image.height())
                            .arg(file.size())
                      : QStringLiteral(
                            "  %1: present but does not decode (a booking from the cache fails)")
                            .arg(QLatin1String(name)));
    }
}

} // namespace

int runCacheCommand(const QStringList &arguments)
{
    const QString action = arguments.value(1);
    if (arguments.size() != 4 ||
        (action != QLatin1String("show") && action != QLatin1String("check")))
        return fail(QStringLiteral("usage: fennictl cache show|check ORDER_FOLDER BOOKING"));
    const QString orderFolder = arguments[2];
    const QString booking = arguments[3];
    if (!OrderLayout::isBookingNumber(booking))
        return fail(QStringLiteral("a booking number is digits only, not \"%1\"").arg(booking));

    const QString settingsFolder = OrderLayout::settingsFolder(orderFolder);
    QTemporaryDir copyFolder;
    QString error;
    if (!copyFolder.isValid() || !snapshotBox(settingsFolder, booking, copyFolder.path(), &error))
        return fail(error.isEmpty() ? QStringLiteral("cannot make a temporary folder") : error);

    BoxStore store;
    store.setHomeFolder(copyFolder.path());
    Box::OpenReport report;
    const std::shared_ptr<Box> box = store.openBox(booking, &error, &report);
    if (!box)
        return fail(error);

    if (action == QLatin1String("check")) {
        print(QStringLiteral("box %1 in %2").arg(booking, settingsFolder));
        print(QStringLiteral("  frames: %1 (live keys %2, dead frames %3)")
                  .arg(report.frames)
                  .arg(box->liveCount())
                  .arg(report.deadFrames));
        print(report.damagedTailBytes
                  ? QStringLiteral("  damaged tail: %1 bytes after the last whole frame (the kiosk "
                                   "cuts them at its next opening)")
                        .arg(report.damagedTailBytes)
                  : QStringLiteral("  damaged tail: none"));
        if (report.restoredCompaction)
            print(QStringLiteral(
                "  only a compaction file was found; the kiosk restores it at its next opening"));
        return 0;
    }

    const std::optional<QString> record = box->get(LocalDriveCache::settingsKey);
    print(QStringLiteral("settings of booking %1:").arg(booking));
    if (!record) {
        print(QStringLiteral("  none (a booking from the cache fails)"));
    } else {
        const QJsonDocument document = QJsonDocument::fromJson(record->toUtf8());
        print(document.isObject()
                  ? QString::fromUtf8(document.toJson(QJsonDocument::Indented)).trimmed()
                  : QStringLiteral("  not a JSON object: ") + *record);
    }
    print(QStringLiteral("pictures in %1:").arg(settingsFolder));
    describePictures(settingsFolder);
    return 0;
}
