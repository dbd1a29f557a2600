/*
 * Keeps two small files in the data folder and decides from their contents which booking a start
 * resumes. Both writers go through writeWhole(), which makes the folder if needed.
 * bookingToResume() reads no file itself: it works on what readLastBooking() and
 * takeDeliberateClose() returned, and as the latter removes the mark it finds, its answer has to
 * be kept until then.
 */
#include "run_record.h"

#include "platform/durable_file.h"
#include "provider/order_layout.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace RunRecord {

namespace {

QString fileIn(const QString &dataFolder, const char *name)
{
    return dataFolder + QLatin1Char('/') + QLatin1String(name);
}

// The file replaced whole, on the disk before the rename.
bool writeWhole(const QString &dataFolder, const char *name, const QByteArray &bytes,
                QString *error)
{
    // An empty folder is refused first, since fileIn() would turn it into a path at the root, such
    // as /last-booking.json.
    if (dataFolder.isEmpty() || !QDir().mkpath(dataFolder)) {
        if (error)
            *error = QStringLiteral("no data folder to write %1 into").arg(QLatin1String(name));
        return false;
    }
    return replaceFile(fileIn(dataFolder, name), bytes, true, error);
}

// A record is a few dozen bytes: anything larger is not one.
constexpr qint64 maxRecordBytes = 4096;

} // namespace

bool writeLastBooking(const QString &dataFolder, const LastBooking &booking, QString *error)
{
    const QJsonObject record{{QStringLiteral("bookingNumber"), booking.bookingNumber},
                             {QStringLiteral("day"), booking.day.toString(Qt::ISODate)}};
    return writeWhole(dataFolder, lastBookingFile,
                      QJsonDocument(record).toJson(QJsonDocument::Compact), error);
}

std::optional<LastBooking> readLastBooking(const QString &dataFolder)
{
    QFile file(fileIn(dataFolder, lastBookingFile));
    // The size is checked before reading, so a huge file is never loaded: 4096 bytes still pass,
    // 4097 do not.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxRecordBytes)
        return std::nullopt;
    // Bytes that are not a JSON object give an empty one here; its day is then invalid and the
    // check below turns the record down.
    const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    LastBooking booking{
        record.value(QStringLiteral("bookingNumber")).toString(),
        QDate::fromString(record.value(QStringLiteral("day")).toString(), Qt::ISODate)};
    if (!OrderLayout::isBookingNumber(booking.bookingNumber) || !booking.day.isValid())
        return std::nullopt;
    return booking;
}

bool markDeliberateClose(const QString &dataFolder, QString *error)
{
    return writeWhole(dataFolder, deliberateCloseFile, "closed\n", error);
}

bool takeDeliberateClose(const QString &dataFolder)
{
    const QString path = fileIn(dataFolder, deliberateCloseFile);
    const bool closed = QFileInfo::exists(path);
    if (closed)
        QFile::remove(path);
    return closed;
}

std::optional<QString> bookingToResume(const SupervisedStart &start, bool closedDeliberately,
                                       const std::optional<LastBooking> &last, const QDate &today)
{
    // The day must match exactly: a booking made just before midnight is not resumed just after
    // it.
    if (!start.restartsStopped.isEmpty() || !last || last->day != today)
        return std::nullopt;
    // A restart by the supervisor outweighs the mark: with a mark and a last restart of "crashed
    // (signal 11)" the booking is resumed, with a mark and no restart it is not.
    const bool restartedBySupervisor = !start.lastRestart.isEmpty();
    if (closedDeliberately && !restartedBySupervisor)
        return std::nullopt;
    return last->bookingNumber;
}

} // namespace RunRecord
