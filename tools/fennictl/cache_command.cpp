/*
 * Prints what a booking's cache box holds, or in what state its file is. runCacheCommand copies
 * the box into a temporary folder with copyBox, opens the copy through BoxStore and then prints
 * either the counts from that opening or the settings record. The pictures are not part of the
 * copy: describePictures reads them in the order's own settings folder. The record's text and the
 * error messages pass through escaped() on their way to the terminal.
 */
#include "cache_command.h"

#include "imaging/image_codec.h"
#include "local_drive_cache/box_store/box_store.h"
#include "local_drive_cache/local_drive_cache.h"
#include "platform/file_lock.h"
#include "provider/order_layout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// The text with its control characters escaped (\n, \t, \u001b, ...), so that text from a
// box cannot drive the operator's terminal.
QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Other_Control covers the C0 controls, DEL and the C1 controls; other characters,
        // accented letters among them, pass unchanged.
        if (c.category() != QChar::Other_Control) {
            out += c;
            continue;
        }
        switch (c.unicode()) {
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}

int fail(const QString &message)
{
    std::fprintf(stderr, "fennictl cache: %s\n", qUtf8Printable(escaped(message)));
    return 1;
}

void print(const QString &line)
{
    std::printf("%s\n", qUtf8Printable(line));
}

// Copies the box's file into `copyFolder` without taking its lock: a running kiosk only ever
// appends synced, checksummed frames, so the copy is the box as it was, at worst with a torn
// last frame, which the opening of the copy reports as a damaged tail. A compaction file beside
// the data file is one being written (or cut short), and is left out. False with `error` set.
bool copyBox(const QString &settingsFolder, const QString &name, const QString &copyFolder,
             QString *error)
{
    const Box::Files files = Box::Files::of(settingsFolder, name);
    const Box::Files copy = Box::Files::of(copyFolder, name);
    // The compaction file counts only when there is no data file. It is then copied under the
    // compaction name, not the data name, so that opening the copy meets the same situation as in
    // the original folder and can report it as restoredCompaction.
    const bool onlyCompaction = !QFileInfo::exists(files.data);
    QFile source(onlyCompaction ? files.compaction : files.data);
    if (onlyCompaction && !source.exists()) {
        *error = QStringLiteral("no cached box for booking %1 in %2").arg(name, settingsFolder);
        return false;
    }
    // QFile::copy() refuses to overwrite, so the target folder must not hold the box yet; the
    // caller passes a fresh temporary one.
    if (!source.copy(onlyCompaction ? copy.compaction : copy.data)) {
        *error = QStringLiteral("cannot read %1: %2").arg(source.fileName(), source.errorString());
        return false;
    }
    return true;
}

// Decodes each picture in full, since a file can be present and still be unusable. The dimensions
// come from the decoded image, the byte count from the file on disk.
void describePictures(const QString &settingsFolder)
{
    for (const QLatin1String name : {OrderLayout::startPictureName, OrderLayout::stripPictureName,
                                     OrderLayout::instPictureName}) {
        const QString path = OrderLayout::settingsFile(settingsFolder, name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            print(QStringLiteral("  %1: absent (the default picture is used)").arg(name));
            continue;
        }
        const std::optional<DecodedImage> picture = ImageCodec::decode(file.readAll());
        print(picture ? QStringLiteral("  %1: %2 x %3, %4 bytes")
                            .arg(name)
                            .arg(picture->image.width())
                            .arg(picture->image.height())
                            .arg(file.size())
                      : QStringLiteral(
                            "  %1: present but does not decode (a booking from the cache fails)")
                            .arg(name));
    }
}

} // namespace

const CommandHelp cacheHelp{
    .name = "cache",
    .arguments = "show|check ORDER_FOLDER BOOKING",
    .summary = "show: print the cached settings record and the pictures present\n"
               "check: report frames, dead frames and a damaged tail of the cache box",
};

int runCacheCommand(const QStringList &arguments)
{
    // Comes before the count of arguments is checked: "cache --help" has two, not four, and would
    // end in the usage error.
    if (asksForHelp(arguments))
        return printHelp(cacheHelp);
    // value(1) gives an empty text when the action is missing, where an index would be out of
    // range. The indexes 2 and 3 are used only after the size is known to be 4.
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
    if (!copyFolder.isValid())
        return fail(QStringLiteral("cannot make a temporary folder"));
    // Asked of the original's lock file. The answer only decides whether the note further down is
    // printed; the copy is made either way.
    const bool held = FileLock::isTaken(Box::Files::of(settingsFolder, booking).lock);
    if (!copyBox(settingsFolder, booking, copyFolder.path(), &error))
        return fail(error);

    BoxStore store;
    store.setHomeFolder(copyFolder.path());
    Box::OpenReport report;
    // Opening reads the copy through and fills the report, so the frame and tail figures below
    // describe the file as it was copied. The live count comes from the opened box itself.
    const std::shared_ptr<Box> box = store.openBox(booking, &error, &report);
    if (!box)
        return fail(error);
    if (held)
        print(QStringLiteral("box %1 is held by a running kiosk: read from a copy taken just now")
                  .arg(booking));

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

    // A missing record or a broken picture is a finding, not a failure of the command: show prints
    // it and still returns 0.
    const std::optional<QString> record = box->get(LocalDriveCache::settingsKey);
    print(QStringLiteral("settings of booking %1:").arg(booking));
    if (!record) {
        print(QStringLiteral("  none (a booking from the cache fails)"));
    } else {
        // An object is printed in Qt's indented form, not as the stored bytes. toJson() ends with
        // a line feed, which trimmed() removes so that split() gives no empty last line. Broken
        // JSON, or an array at the top, is shown as the raw text instead.
        const QJsonDocument document = QJsonDocument::fromJson(record->toUtf8());
        if (!document.isObject())
            print(QStringLiteral("  not a JSON object: ") + escaped(*record));
        else // line by line: JSON escapes C0 controls in strings, but not DEL and C1 controls
            for (const QString &line : QString::fromUtf8(document.toJson(QJsonDocument::Indented))
                                           .trimmed()
                                           .split(QLatin1Char('\n')))
                print(escaped(line));
    }
    print(QStringLiteral("pictures in %1:").arg(settingsFolder));
    describePictures(settingsFolder);
    return 0;
}
