/*
 * Checks a booth's status against a fixed table of groups and fields and builds a new object
 * holding just what the table lists. A request body enters through readBoothStatus, which bounds
 * and parses it, then passes it to checkedBoothStatus; a status already parsed can enter there
 * directly. That function walks the table, checkedGroup handles the fields of one group, and
 * checkedValue normalises a single value. The first failure ends the whole check, so no partly
 * checked status is returned.
 */
#include "booth_status.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The kind selects both the check in checkedValue and the wording in expectation, so a new kind
// needs a look at both; without a case in checkedValue, its non-null values would all be refused.
enum class Kind
{
    Text,
    Time,
    Count,
    Bytes,
    Age,
    Flag,
    Percent, // a whole number 0..100
    Rate     // a number 0..1000 with one decimal, such as frames a second
};

struct Field
{
    QLatin1String name;
    Kind kind;
};

// A group of fields: a nested object, or (with an empty name) the status itself.
struct Group
{
    QLatin1String name;
    std::vector<Field> fields;
};

// Built once, on the first call, and shared afterwards. A field must be listed here to be kept at
// all. The order matters for errors: when several fields are wrong, the first in this table is the
// one named.
const std::vector<Group> &statusGroups()
{
    using L = QLatin1String;
    static const std::vector<Group> groups = {
        {L(),
         {{L("booth"), Kind::Text},
          {L("version"), Kind::Text},
          {L("language"), Kind::Text},
          {L("mode"), Kind::Text},
          {L("event"), Kind::Text},
          {L("bookedAt"), Kind::Time},
          {L("uptimeSeconds"), Kind::Age},
          {L("screen"), Kind::Text},
          {L("visits"), Kind::Count},
          {L("prints"), Kind::Count},
          {L("uploads"), Kind::Count},
          {L("lastError"), Kind::Text},
          {L("lastVisitAt"), Kind::Time}}},
        {L("queue"),
         {{L("waiting"), Kind::Count},
          {L("refused"), Kind::Count},
          {L("oldestAgeSeconds"), Kind::Age}}},
        {L("hotFolder"),
         {{L("waiting"), Kind::Count},
          {L("oldestAgeSeconds"), Kind::Age},
          {L("stalled"), Kind::Flag},
          {L("failing"), Kind::Flag},
          {L("error"), Kind::Text},
          {L("deletedUnprinted"), Kind::Count}}},
        {L("paper"),
         {{L("roll"), Kind::Count},
          {L("printed"), Kind::Count},
          {L("left"), Kind::Count},
          {L("low"), Kind::Flag}}},
        {L("disk"), {{L("ordersFreeBytes"), Kind::Bytes}, {L("hotFolderFreeBytes"), Kind::Bytes}}},
        {L("camera"),
         {{L("present"), Kind::Flag},
          {L("name"), Kind::Text},
          {L("lastError"), Kind::Text},
          {L("kind"), Kind::Text},
          {L("model"), Kind::Text},
          {L("batteryPercent"), Kind::Percent},
          {L("liveViewFps"), Kind::Rate},
          {L("lastShutterToFileMs"), Kind::Count},
          {L("reconnectsToday"), Kind::Count}}},
        {L("restarts"),
         {{L("today"), Kind::Count}, {L("lastCause"), Kind::Text}, {L("stopped"), Kind::Text}}},
    };
    return groups;
}

constexpr double maxCount = 1e9;
constexpr double maxBytes = 9007199254740992.0; // 2^53: every whole number below is exact

QString expectation(Kind kind)
{
    switch (kind) {
    case Kind::Text:
        return QStringLiteral("a text or null");
    case Kind::Time:
        return QStringLiteral("a time with its zone such as 2027-01-03T17:40:00Z, in UTC within "
                              "the years 1 to 9999, or null");
    case Kind::Flag:
        return QStringLiteral("true, false or null");
    default:
        return QStringLiteral("a number or null");
    }
}

// The first `maxStatusTextLength` characters, never half of one.
QString cutText(const QString &text)
{
    if (text.size() <= maxStatusTextLength)
        return text;
    qsizetype length = maxStatusTextLength;
    // Sizes count UTF-16 units, and an emoji takes two. If its first half is unit 200, the cut
    // moves back to 199 and drops the emoji whole.
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

// The value as kept, or an undefined value when it is not of its kind.
QJsonValue checkedValue(const QJsonValue &value, Kind kind)
{
    // Null and undefined mean different things in the result: null is a valid "not known",
    // undefined tells checkedGroup to refuse the status. A missing field must therefore become
    // null here.
    if (value.isNull() || value.isUndefined())
        return QJsonValue::Null;
    switch (kind) {
    case Kind::Text:
        return value.isString() ? QJsonValue(cutText(value.toString())) : QJsonValue::Undefined;
    case Kind::Time: {
        if (!value.isString())
            return QJsonValue::Undefined;
        const QString text = value.toString();
        if (text.size() > 64)
            return QJsonValue::Undefined;
        // An offset is folded into UTC and fractions of a second are dropped:
        // 2027-01-03T17:40:00.5+02:00 is kept as 2027-01-03T15:40:00Z.
        const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
        // Without a zone the time would be the service's local one: not the kiosk's meaning.
        if (!time.isValid() || time.timeSpec() == Qt::LocalTime)
            return QJsonValue::Undefined;
        // Kept as UTC text, which exists for the years 1 to 9999 only: a time whose UTC text
        // would not read again (9999-12-31T23:00:00-14:00) would lose the booth at the next start.
        const QString utc = time.toUTC().toString(Qt::ISODate);
        if (utc.isEmpty() || !QDateTime::fromString(utc, Qt::ISODate).isValid())
            return QJsonValue::Undefined;
        return utc;
    }
    case Kind::Flag:
        return value.isBool() ? value : QJsonValue::Undefined;
    case Kind::Count:
    case Kind::Age:
    case Kind::Bytes: {
        if (!value.isDouble())
            return QJsonValue::Undefined;
        const double top = kind == Kind::Bytes ? maxBytes : maxCount;
        // Clamping comes before the cast, as a double outside the range of qint64 has no defined
        // conversion. A count of 12.9 becomes 12, -3 becomes 0 and 5e12 becomes 10^9, while 5e12
        // bytes stay as they are.
        return qint64(std::clamp(std::floor(value.toDouble()), 0.0, top));
    }
    case Kind::Percent:
        if (!value.isDouble())
            return QJsonValue::Undefined;
        // Rounded to the nearest, unlike counts: 19.5 is kept as 20, which isCameraBatteryLow no
        // longer takes for low, while 19.4 becomes 19 and is low.
        return qint64(std::clamp(std::round(value.toDouble()), 0.0, 100.0));
    case Kind::Rate:
        if (!value.isDouble())
            return QJsonValue::Undefined;
        // Scaling by ten around the rounding keeps one decimal: 23.94 becomes 239.4, then 239,
        // then 23.9.
        return std::round(std::clamp(value.toDouble(), 0.0, 1000.0) * 10) / 10;
    }
    return QJsonValue::Undefined;
}

// The group's fields out of `source`, or nullopt with `error` naming the wrong one.
std::optional<QJsonObject> checkedGroup(const Group &group, const QJsonObject &source,
                                        QString *error)
{
    QJsonObject kept;
    // Walks the table's fields, not the source's, so unknown names are never looked at and each
    // known one gets an entry, null included.
    for (const Field &field : group.fields) {
        const QJsonValue value = checkedValue(source.value(field.name), field.kind);
        if (value.isUndefined()) {
            const QString name = group.name.isEmpty() ? QString(field.name)
                                                      : group.name + QLatin1Char('.') + field.name;
            *error = name + QStringLiteral(": expected ") + expectation(field.kind);
            return std::nullopt;
        }
        kept.insert(field.name, value);
    }
    return kept;
}

} // namespace

// A status that has passed once passes again with the same values, which lets a kept one be
// checked anew. `error` must not be null: it is written without a test, and only on failure.
std::optional<QJsonObject> checkedBoothStatus(const QJsonObject &status, const QString &booth,
                                              QString *error)
{
    QJsonObject kept;
    for (const Group &group : statusGroups()) {
        if (group.name.isEmpty()) {
            const std::optional<QJsonObject> top = checkedGroup(group, status, error);
            if (!top)
                return std::nullopt;
            // The unnamed group's fields go straight into the result, beside the named groups, so
            // no such field may share a group's name.
            for (auto it = top->begin(); it != top->end(); ++it)
                kept.insert(it.key(), it.value());
            continue;
        }
        const QJsonValue value = status.value(group.name);
        if (value.isNull() || value.isUndefined()) {
            // The group stays as a plain null, not an object of nulls; a reader's toObject() turns
            // it into an empty object.
            kept.insert(group.name, QJsonValue::Null);
            continue;
        }
        if (!value.isObject()) {
            *error = group.name + QStringLiteral(": expected an object or null");
            return std::nullopt;
        }
        const std::optional<QJsonObject> inner = checkedGroup(group, value.toObject(), error);
        if (!inner)
            return std::nullopt;
        kept.insert(group.name, *inner);
    }
    const QJsonValue named = kept.value(QLatin1String("booth"));
    if (!named.isNull() && named.toString() != booth) {
        *error =
            QStringLiteral("booth: \"%1\" is not the name in the address").arg(named.toString());
        return std::nullopt;
    }
    // Fills in the name when the body gave none, so a kept status always carries it.
    kept.insert(QLatin1String("booth"), booth);
    return kept;
}

std::optional<QJsonObject> readBoothStatus(QByteArrayView body, const QString &booth,
                                           QString *error)
{
    // Tested before the parse, which copies the body first. A body of exactly maxStatusBytes still
    // passes.
    if (body.size() > qsizetype(maxStatusBytes)) {
        *error = QStringLiteral("larger than %1 bytes").arg(maxStatusBytes);
        return std::nullopt;
    }
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(body.toByteArray(), &parsed);
    if (parsed.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not JSON: %1 at byte %2")
                     .arg(parsed.errorString(), QString::number(parsed.offset));
        return std::nullopt;
    }
    // A top-level array is valid JSON too, so it gets past the parse and is refused here.
    if (!document.isObject()) {
        *error = QStringLiteral("expected one JSON object");
        return std::nullopt;
    }
    return checkedBoothStatus(document.object(), booth, error);
}
