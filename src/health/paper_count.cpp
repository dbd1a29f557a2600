/*
 * Keeps how many prints a roll holds and how many were made from it in one small JSON file.
 * Reading goes through readFile() and parse(), which turn what lies there into a PaperReading and
 * report unusable content as damaged, with a reason. load() writes a fresh count, while
 * countPrint() and givePrintBack() each hand a step to change(), which reads, alters and writes
 * under one lock. read() by itself takes no lock and relies on writers replacing the file whole.
 */
#include "paper_count.h"

#include "platform/durable_file.h"
#include "platform/file_lock.h"
#include "platform/plain_file.h"
#include "platform/temporary_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {

// Returns false in every case, so a caller can set the reason and leave in one statement. The
// caller may pass no error text.
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// A whole number from `lowest` to `highest`, or nothing.
std::optional<qint64> wholeNumber(const QJsonValue &value, qint64 lowest, qint64 highest)
{
    // A missing key is no number either, and neither is a number in quotes such as "500".
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // 12.5 differs from its floor 12 and is refused. The range is tested before the conversion
    // below, because converting a double that qint64 cannot hold is undefined.
    if (number != std::floor(number) || number < double(lowest) || number > double(highest))
        return std::nullopt;
    return qint64(number);
}

PaperReading damaged(const QString &why)
{
    return {.state = PaperReading::State::damaged, .error = why};
}

PaperReading parse(const QString &path, const QByteArray &bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return damaged(QStringLiteral("%1 is not a paper count (not a JSON object)").arg(path));
    const QJsonObject object = document.object();
    const std::optional<qint64> roll =
        wholeNumber(object.value(QLatin1String("roll")), 1, PaperCount::maxRoll);
    if (!roll)
        return damaged(QStringLiteral("%1: \"roll\" is not a whole number from 1 to %2")
                           .arg(path)
                           .arg(PaperCount::maxRoll));
    const std::optional<qint64> printed =
        wholeNumber(object.value(QLatin1String("printed")), 0, PaperCount::maxPrinted);
    if (!printed)
        return damaged(QStringLiteral("%1: \"printed\" is not a whole number from 0 to %2")
                           .arg(path)
                           .arg(PaperCount::maxPrinted));
    // The cast to int loses nothing, as the roll was held to maxRoll above.
    PaperReading reading{
        .state = PaperReading::State::counted, .roll = int(*roll), .printed = *printed};
    // A missing or unreadable time leaves loadedAt invalid but does not make the count damaged.
    // givePrintBack() then has no loading time to compare with.
    reading.loadedAt =
        QDateTime::fromString(object.value(QLatin1String("loadedAt")).toString(), Qt::ISODate)
            .toUTC();
    return reading;
}

PaperReading readFile(const QString &path)
{
    // exists() follows a link and says no when its target is missing. Testing for the link as well
    // sends such a path on to openPlainFile() instead of taking it for "no roll recorded".
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return {};
    QFile file;
    if (QString why; !openPlainFile(file, path, QIODevice::ReadOnly, &why))
        return damaged(why);
    if (file.size() > PaperCount::maxFileBytes)
        return damaged(QStringLiteral("%1 is larger than %2 bytes: it is no paper count")
                           .arg(path)
                           .arg(PaperCount::maxFileBytes));
    // Asks for one byte more than allowed: a file that grew after the size test shows itself by
    // yielding 4097 bytes.
    const QByteArray bytes = file.read(PaperCount::maxFileBytes + 1);
    if (bytes.size() > PaperCount::maxFileBytes)
        return damaged(QStringLiteral("%1 is larger than %2 bytes: it is no paper count")
                           .arg(path)
                           .arg(PaperCount::maxFileBytes));
    return parse(path, bytes);
}

bool writeCount(const QString &path, const PaperReading &reading, QString *error)
{
    QJsonObject object{{QStringLiteral("roll"), reading.roll},
                       {QStringLiteral("printed"), double(reading.printed)}};
    // A count that came without a loading time is written back without one.
    if (reading.loadedAt.isValid())
        object.insert(QStringLiteral("loadedAt"), reading.loadedAt.toUTC().toString(Qt::ISODate));
    QString why;
    if (!replaceFile(path, QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n', true, &why))
        return fail(error, QStringLiteral("cannot write %1: %2").arg(path, why));
    return true;
}

// Holds the count's lock for one change, and leaves no lock file behind.
class CountLock
{
public:
    // The lock is a local variable in load() and change(), so it is released on each return path,
    // and only after the write is done.
    ~CountLock() { m_lock.removeAndRelease(); }
    bool take(const QString &path, std::chrono::milliseconds wait, QString *error)
    {
        QString why;
        if (m_lock.acquire(path, wait, &why))
            return true;
        return fail(error, QStringLiteral("the paper count is busy (%1)").arg(why));
    }

private:
    FileLock m_lock;
};

} // namespace

PaperCount::PaperCount(QString folder, std::chrono::milliseconds lockWait)
    : m_folder(std::move(folder)), m_lockWait(lockWait)
{}

QString PaperCount::filePath() const
{
    return m_folder + QLatin1Char('/') + fileName();
}

QString PaperCount::lockPath() const
{
    return m_folder + QStringLiteral("/paper-count.lock");
}

PaperReading PaperCount::read() const
{
    return readFile(filePath());
}

bool PaperCount::load(int roll, QString *error) const
{
    // Tested before anything is touched, so a wrong number creates neither folder nor lock.
    if (roll < 1 || roll > maxRoll)
        return fail(error, QStringLiteral("a roll holds 1 to %1 prints").arg(maxRoll));
    // The lock file lies in this folder too, so the folder has to exist before the lock is taken.
    if (!QDir().mkpath(m_folder))
        return fail(error, QStringLiteral("cannot create the folder %1").arg(m_folder));
    CountLock lock;
    if (!lock.take(lockPath(), m_lockWait, error))
        return false;
    sweepStaleTemporariesOf(filePath());
    // Whatever lay there, a damaged count too, gives way to the fresh roll; a link is replaced,
    // never written through.
    return writeCount(filePath(),
                      {.state = PaperReading::State::counted,
                       .roll = roll,
                       .printed = 0,
                       .loadedAt = QDateTime::currentDateTimeUtc()},
                      error);
}

bool PaperCount::countPrint(QString *error, PaperReading *after) const
{
    return change(
        [](PaperReading &reading) {
            // The cap keeps the file readable, since parse() calls a number above maxPrinted
            // damaged. The roll itself is no cap: with 500 of 500 printed, the next print makes
            // 501 and left() gives nothing.
            reading.printed = std::min(reading.printed + 1, maxPrinted);
            return true;
        },
        error, after);
}

bool PaperCount::givePrintBack(const QDateTime &countedAt, QString *error,
                               PaperReading *after) const
{
    return change(
        [&countedAt](PaperReading &reading) {
            // A roll loaded after the print never held it; and nothing goes below none.
            if ((reading.loadedAt.isValid() && reading.loadedAt > countedAt) ||
                reading.printed == 0)
                return false;
            // For a roll loaded at 14:00, a print counted at 13:55 does not get here. From 0 this
            // would store -1, which parse() refuses.
            --reading.printed;
            return true;
        },
        error, after);
}

bool PaperCount::change(const std::function<bool(PaperReading &)> &step, QString *error,
                        PaperReading *after) const
{
    // No roll recorded: nothing to count, and nothing is created.
    if (!QFileInfo::exists(filePath()) && !QFileInfo(filePath()).isSymLink())
        return true;
    // The file may have changed since the test above, so the count is read only once the lock is
    // held. If two writers both read 41 before locking, both would write 42 and one print would be
    // lost.
    CountLock lock;
    if (!lock.take(lockPath(), m_lockWait, error))
        return false;
    sweepStaleTemporariesOf(filePath());
    PaperReading reading = read();
    // Set before the step, so the caller also gets the reading when the count is damaged, the step
    // declines or the write fails. The changed reading replaces it only after a successful write.
    // If no file was found or the lock was not obtained, it is left untouched.
    if (after)
        *after = reading;
    if (reading.state == PaperReading::State::notLoaded)
        return true;
    if (reading.state == PaperReading::State::damaged)
        return fail(error, reading.error);
    // A step that declines is no failure: nothing is written and the caller gets true.
    if (!step(reading))
        return true;
    if (!writeCount(filePath(), reading, error))
        return false;
    if (after)
        *after = reading;
    return true;
}
