#include "visit_log.h"

#include "platform/durable_file.h"
#include "platform/plain_file.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <array>
#include <utility>

namespace {

using Mode = VisitRecord::Mode;
using Upload = VisitRecord::Upload;

constexpr std::array modeNames{std::pair{Mode::normal, QLatin1String("normal")},
                               std::pair{Mode::printOnly, QLatin1String("printOnly")},
                               std::pair{Mode::qrOnly, QLatin1String("qrOnly")}};
constexpr std::array uploadNames{
    std::pair{Upload::none, QLatin1String("none")}, std::pair{Upload::yes, QLatin1String("yes")},
    std::pair{Upload::no, QLatin1String("no")}, std::pair{Upload::queued, QLatin1String("queued")}};

template <typename Value, std::size_t size>
QLatin1String nameOf(const std::array<std::pair<Value, QLatin1String>, size> &names, Value value)
{
    for (const auto &[known, name] : names)
        if (known == value)
            return name;
    return names.front().second;
}

template <typename Value, std::size_t size>
std::optional<Value> valueOf(const std::array<std::pair<Value, QLatin1String>, size> &names,
                             const QJsonValue &json)
{
    if (json.isString())
        for (const auto &[value, name] : names)
            if (json.toString() == name)
                return value;
    return std::nullopt;
}

// The years a visit can be dated in. From the Unix epoch, where a kiosk whose clock was lost
// starts (its visits still count), to far beyond any real visit; both ends lie so far inside the
// years a date can be written in (1 to 9999) that the local day of every record, in any time zone,
// is a date that prints.
constexpr int firstVisitYear = 1970;
constexpr int lastVisitYear = 9000;

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// Whether the open file's last byte ends a line (an empty file counts as ended).
bool endsWithLineEnd(QFile &file)
{
    if (file.size() == 0)
        return true;
    char last = '\n';
    return !file.seek(file.size() - 1) || !file.getChar(&last) || last == '\n';
}

// Reads on to the end of the current line (its line end included), a chunk at a time.
void skipRestOfLine(QFile &file)
{
    while (!file.atEnd() && !file.readLine(4096).endsWith('\n')) {
    }
}

} // namespace

QString visitLogPath(const QString &orderFolder)
{
    return orderFolder + QLatin1Char('/') + visitLogName;
}

QByteArray encodeVisit(const VisitRecord &record)
{
    const QJsonObject object{
        {QStringLiteral("time"), record.time.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("mode"), nameOf(modeNames, record.mode)},
        {QStringLiteral("printed"), record.printed},
        {QStringLiteral("uploaded"), nameOf(uploadNames, record.uploaded)},
        {QStringLiteral("processingMs"), record.processingMs},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<VisitRecord> decodeVisit(QByteArrayView line)
{
    QJsonParseError parseError;
    const QJsonDocument document =
        QJsonDocument::fromJson(line.toByteArray().trimmed(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    const QJsonValue time = object.value(QLatin1String("time"));
    const QDateTime when = QDateTime::fromString(time.toString(), Qt::ISODateWithMs);
    const std::optional<Mode> mode = valueOf(modeNames, object.value(QLatin1String("mode")));
    const QJsonValue printed = object.value(QLatin1String("printed"));
    const std::optional<Upload> uploaded =
        valueOf(uploadNames, object.value(QLatin1String("uploaded")));
    const QJsonValue processing = object.value(QLatin1String("processingMs"));
    // A whole number of milliseconds: a fraction, a text or a negative time is no record's.
    const qint64 processingMs = processing.isDouble() ? processing.toInteger(-1) : -1;
    const int year = when.toUTC().date().year();
    if (!time.isString() || !when.isValid() || year < firstVisitYear || year > lastVisitYear ||
        !mode || !printed.isBool() || !uploaded || processingMs < 0)
        return std::nullopt;
    return VisitRecord{.time = when.toUTC(),
                       .mode = *mode,
                       .printed = printed.toBool(),
                       .uploaded = *uploaded,
                       .processingMs = processingMs};
}

bool appendVisit(const QString &orderFolder, const VisitRecord &record, QString *error)
{
    const QString path = visitLogPath(orderFolder);
    if (!QFileInfo(orderFolder).isDir())
        return fail(error, QStringLiteral("no order folder %1").arg(orderFolder));
    // The log itself, never what a link or a second name in its place leads to, and never a
    // pipe, whose other end would be waited for for ever.
    QFile file;
    if (!openPlainFile(file, path, QIODevice::ReadWrite | QIODevice::Append, error))
        return false;
    // A write cut short by a power cut left a line without its end: end it first, so that line
    // alone is lost.
    const QByteArray line = (endsWithLineEnd(file) ? QByteArray() : QByteArrayLiteral("\n")) +
                            encodeVisit(record) + '\n';
    QString cause;
    if (!writeAll(file, line, &cause) || !syncToDisk(file, &cause))
        return fail(error, QStringLiteral("cannot write %1: %2").arg(path, cause));
    return true;
}

std::optional<VisitLogContents> readVisitLog(const QString &orderFolder, QString *error,
                                             const VisitLogBudget &budget)
{
    const QString path = visitLogPath(orderFolder);
    if (const QFileInfo info(path); !info.exists() && !info.isSymLink())
        return VisitLogContents{};
    const auto failed = [&](const QString &why) {
        fail(error, why);
        return std::nullopt;
    };
    // The log itself, as appendVisit writes it: not a link, a second name or a pipe.
    QFile file;
    if (QString why; !openPlainFile(file, path, QIODevice::ReadOnly, &why))
        return failed(why);
    const QString tooLarge = QStringLiteral("%1 is larger than %2 bytes")
                                 .arg(path, QString::number(budget.maxFileBytes));
    if (file.size() > budget.maxFileBytes)
        return failed(tooLarge);

    VisitLogContents contents;
    // The file may grow while it is read (a kiosk appending): the budget holds all the same.
    while (!file.atEnd()) {
        if (file.pos() > budget.maxFileBytes)
            return failed(tooLarge);
        // Room for a whole line, its line end and one byte more: a longer line shows.
        const QByteArray line = file.readLine(budget.maxLineBytes + 2);
        const bool ended = line.endsWith('\n');
        if (line.size() - (ended ? 1 : 0) > budget.maxLineBytes) {
            ++contents.skippedLines;
            if (!ended)
                skipRestOfLine(file);
            continue;
        }
        if (line.trimmed().isEmpty())
            continue;
        if (const std::optional<VisitRecord> visit = decodeVisit(line))
            contents.visits.append(*visit);
        else
            ++contents.skippedLines;
    }
    if (file.error() != QFileDevice::NoError)
        return failed(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return contents;
}

QList<DayTotals> dailyTotals(const QList<VisitRecord> &visits)
{
    QMap<QDate, DayTotals> days;
    for (const VisitRecord &visit : visits) {
        const QDate day = visit.time.toLocalTime().date();
        DayTotals &totals = days[day];
        totals.day = day;
        ++totals.visits;
        totals.prints += visit.printed ? 1 : 0;
        totals.uploads += visit.uploaded == Upload::yes ? 1 : 0;
        totals.failedUploads +=
            visit.uploaded == Upload::no || visit.uploaded == Upload::queued ? 1 : 0;
        totals.queuedUploads += visit.uploaded == Upload::queued ? 1 : 0;
    }
    return days.values();
}
