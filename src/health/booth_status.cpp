/*
 * Turns a BoothStatus into one compact JSON body that is sized against maxStatusBytes.
 * encodeBoothStatus() calls encode() with a text limit and halves that limit until the body fits.
 * encode() builds the nested objects first, shortens texts through cut() and writes empty
 * optionals and invalid times as null. Nothing is kept between rounds, so each one starts from the
 * full texts in the status, not from texts already cut.
 */
#include "booth_status.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// At most `limit` characters, never half of a surrogate pair.
QString cut(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // With a limit of 200, a high surrogate at index 199 has its other half at index 200, outside
    // the cut, so the end moves back to 199. The test for 0 keeps at() from index -1 when the
    // limit has shrunk to nothing.
    qsizetype end = limit;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

// Null keeps "not known" apart from a real 0. The number travels as a double, which holds whole
// numbers exactly up to 2^53 (9007199254740992).
QJsonValue orNull(const std::optional<qint64> &number)
{
    return number ? QJsonValue(double(*number)) : QJsonValue(QJsonValue::Null);
}

QJsonValue orNull(const std::optional<int> &number)
{
    return number ? QJsonValue(*number) : QJsonValue(QJsonValue::Null);
}

QJsonValue orNull(const std::optional<bool> &truth)
{
    return truth ? QJsonValue(*truth) : QJsonValue(QJsonValue::Null);
}

QJsonValue orNull(const std::optional<double> &number)
{
    return number ? QJsonValue(*number) : QJsonValue(QJsonValue::Null);
}

// The validity test has to come first: an invalid time would format as an empty text instead of
// null.
QJsonValue timeOrNull(const QDateTime &time)
{
    return time.isValid() ? QJsonValue(statusTime(time)) : QJsonValue(QJsonValue::Null);
}

// The limit counts UTF-16 units of each text, not bytes of the body, so the caller has to measure
// the result. Keys, numbers and the booth's name take their room whatever the limit is.
QByteArray encode(const BoothStatus &status, qsizetype textLimit)
{
    const auto text = [textLimit](const QString &value) { return cut(value, textLimit); };
    // A text that is present but empty goes out as "", and only an absent one as null.
    const auto textOrNull = [&](const std::optional<QString> &value) {
        return value ? QJsonValue(text(*value)) : QJsonValue(QJsonValue::Null);
    };
    const QJsonObject queue{
        {QStringLiteral("waiting"), orNull(status.queue.waiting)},
        {QStringLiteral("refused"), orNull(status.queue.refused)},
        {QStringLiteral("oldestAgeSeconds"), orNull(status.queue.oldestAgeSeconds)}};
    // Apart from the age these are plain values, so a status nobody filled in says 0, false and an
    // empty text here, not null.
    const QJsonObject hotFolder{
        {QStringLiteral("waiting"), status.hotFolder.waiting},
        {QStringLiteral("oldestAgeSeconds"), orNull(status.hotFolder.oldestAgeSeconds)},
        {QStringLiteral("stalled"), status.hotFolder.stalled},
        {QStringLiteral("failing"), status.hotFolder.failing},
        {QStringLiteral("error"), text(status.hotFolder.error)},
        {QStringLiteral("deletedUnprinted"), status.hotFolder.deletedUnprinted}};
    const QJsonObject paper{{QStringLiteral("roll"), orNull(status.paper.roll)},
                            {QStringLiteral("printed"), orNull(status.paper.printed)},
                            {QStringLiteral("left"), orNull(status.paper.left)},
                            {QStringLiteral("low"), orNull(status.paper.low)}};
    const QJsonObject disk{
        {QStringLiteral("ordersFreeBytes"), orNull(status.disk.ordersFreeBytes)},
        {QStringLiteral("hotFolderFreeBytes"), orNull(status.disk.hotFolderFreeBytes)}};
    const BoothStatus::Camera &cam = status.camera;
    const QJsonObject camera{
        {QStringLiteral("present"), orNull(cam.present)},
        {QStringLiteral("name"), text(cam.name)},
        {QStringLiteral("lastError"), text(cam.lastError)},
        {QStringLiteral("kind"), textOrNull(cam.kind)},
        {QStringLiteral("model"), textOrNull(cam.model)},
        {QStringLiteral("batteryPercent"), orNull(cam.batteryPercent)},
        {QStringLiteral("liveViewFps"), orNull(cam.liveViewFps)},
        {QStringLiteral("lastShutterToFileMs"), orNull(cam.lastShutterToFileMs)},
        {QStringLiteral("reconnectsToday"), cam.reconnectsToday}};
    const QJsonObject restarts{{QStringLiteral("today"), orNull(status.restarts.today)},
                               {QStringLiteral("lastCause"), text(status.restarts.lastCause)},
                               {QStringLiteral("stopped"), text(status.restarts.stopped)}};
    // QJsonObject sorts its keys, so the order of the entries here does not show in the body.
    const QJsonObject object{{QStringLiteral("booth"), status.booth},
                             {QStringLiteral("version"), text(status.version)},
                             {QStringLiteral("language"), text(status.language)},
                             {QStringLiteral("mode"), text(status.mode)},
                             {QStringLiteral("event"), textOrNull(status.event)},
                             {QStringLiteral("bookedAt"), timeOrNull(status.bookedAt)},
                             {QStringLiteral("uptimeSeconds"), double(status.uptimeSeconds)},
                             {QStringLiteral("screen"), textOrNull(status.screen)},
                             {QStringLiteral("visits"), status.visits},
                             {QStringLiteral("prints"), status.prints},
                             {QStringLiteral("uploads"), status.uploads},
                             {QStringLiteral("queue"), queue},
                             {QStringLiteral("hotFolder"), hotFolder},
                             {QStringLiteral("paper"), paper},
                             {QStringLiteral("disk"), disk},
                             {QStringLiteral("camera"), camera},
                             {QStringLiteral("restarts"), restarts},
                             {QStringLiteral("lastError"), text(status.lastError)},
                             {QStringLiteral("lastVisitAt"), timeOrNull(status.lastVisitAt)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

QString statusTime(const QDateTime &time)
{
    // Without the conversion, the text would not end in "Z". For example, 18:40 at UTC+1 is
    // written as 17:40:00Z, and milliseconds are dropped.
    return time.toUTC().toString(Qt::ISODate);
}

QByteArray encodeBoothStatus(const BoothStatus &status)
{
    // The booth's name is not cut: the service compares it with the address's, and it is short.
    // The service's own cut fits texts of plain characters easily (fourteen texts of 200
    // characters); the loop makes sure whatever the texts hold, even each character escaped to
    // 6 bytes.
    for (qsizetype limit = maxStatusText;; limit /= 2) {
        // The limits run 200, 100, 50, 25, 12, 6, 3, 1, 0. Thirteen texts pass through the cut: at
        // 200 characters of 6 bytes they take 15600 of the 16384 bytes before keys and numbers are
        // added, at 100 only 7800. Limit 0 leaves nothing more to shorten, and halving it would
        // repeat the same round forever, so the loop ends there.
        QByteArray body = encode(status, limit);
        if (body.size() <= maxStatusBytes || limit == 0)
            return body;
    }
}
