/*
 * Keeps the booths' last statuses in a map and mirrors them to one JSON file per booth. load()
 * fills the map from the folder once at start; after that store() writes a booth's file first and
 * changes the map when that has worked, and records() hands out copies. Two mutexes split the
 * work: m_writing spans a whole store(), m_mutex covers just the moments the map is touched, so
 * readers don't wait for the disk. Where both are held, m_writing is taken first.
 */
#include "fleet_store.h"

#include "booth_status.h"
#include "platform/temporary_files.h"
#include "safe_names.h"
#include "stored_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cstdio>
#include <optional>

namespace {

const QLatin1String fileSuffix(".json");

// The key that tells booths apart: "Booth1" and "booth1" are one booth.
QString boothKey(const QString &booth)
{
    return booth.toCaseFolded();
}

// UTC with milliseconds, a form timeOf() reads back to the same instant.
QString timeText(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Takes a time that names its zone: "12:00:00.000+02:00" on some day becomes 10:00 UTC. One
// without "Z" or an offset parses as local time and is refused, since its meaning would change
// with the machine's zone. A value that is no string reads as empty and so gives an invalid time
// too.
QDateTime timeOf(const QJsonValue &value)
{
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return time.isValid() && time.timeSpec() != Qt::LocalTime ? time.toUTC() : QDateTime();
}

QByteArray fileContent(const BoothRecord &record)
{
    QJsonObject since;
    for (const auto &[problem, time] : record.problemsSince)
        since.insert(problemKey(problem), timeText(time));
    const QJsonObject file{
        {QLatin1String("booth"), record.name},
        {QLatin1String("receivedAt"), timeText(record.receivedAt)},
        {QLatin1String("problemsSince"), since},
        {QLatin1String("status"), record.status},
    };
    return QJsonDocument(file).toJson(QJsonDocument::Indented);
}

// The record in a booth file, or nullopt with `error` set.
std::optional<BoothRecord> readRecord(const QString &path, const QString &booth, QString *error)
{
    QFile file(path);
    // Refused by size before any of it is read; the read below is bounded as well, at one byte
    // over the limit, should the file grow in between.
    if (file.size() > FleetStore::maxFileBytes) {
        *error = QStringLiteral("larger than %1 bytes").arg(FleetStore::maxFileBytes);
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    QJsonParseError parsed;
    const QJsonDocument document =
        QJsonDocument::fromJson(file.read(FleetStore::maxFileBytes + 1), &parsed);
    if (parsed.error != QJsonParseError::NoError || !document.isObject()) {
        *error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    BoothRecord record;
    // The name comes from the file's name; the "booth" field inside is not read.
    record.name = booth;
    record.receivedAt = timeOf(object.value(QLatin1String("receivedAt")));
    if (!record.receivedAt.isValid()) {
        *error = QStringLiteral("receivedAt: expected a UTC time");
        return std::nullopt;
    }
    // A file may have been edited by hand, so its status passes a check again. A missing status,
    // or one that is no object, arrives there as an empty object.
    const std::optional<QJsonObject> status =
        checkedBoothStatus(object.value(QLatin1String("status")).toObject(), booth, error);
    if (!status)
        return std::nullopt;
    record.status = *status;
    // Problems the status reports again, since when the file says (or since it came).
    const QJsonObject since = object.value(QLatin1String("problemsSince")).toObject();
    for (const BoothProblem problem : reportedProblems(record.status)) {
        const QDateTime time = timeOf(since.value(problemKey(problem)));
        record.problemsSince[problem] = time.isValid() ? time : record.receivedAt;
    }
    return record;
}

} // namespace

FleetStore::FleetStore(QString folder) : m_folder(std::move(folder)) {}

// Call before the first store(): the map read here replaces m_records as a whole, so a status
// stored meanwhile would drop out of memory.
void FleetStore::load()
{
    const QDir folder(m_folder);
    if (!folder.exists())
        return;
    sweepStaleTemporaries(m_folder, staleTemporaryAge, serviceTemporaryMark);
    std::map<QString, BoothRecord> loaded;
    // Only plain files, as the service writes them: a link might lead to a pipe or a device.
    const QFileInfoList files =
        folder.entryInfoList({QStringLiteral("*") + fileSuffix},
                             QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &info : files) {
        const QString booth = info.fileName().chopped(fileSuffix.size());
        QString error;
        std::optional<BoothRecord> record;
        // Files come in name order, so of "Booth1.json" and "booth1.json" the one sorted first is
        // kept. Skipped files don't count towards maxBooths.
        const auto known = loaded.find(boothKey(booth));
        if (!isBoothName(booth.toStdString()))
            error = QStringLiteral("not a booth's name");
        else if (known != loaded.end())
            error =
                QStringLiteral("its name differs only in case from %1's").arg(known->second.name);
        else if (loaded.size() >= maxBooths)
            error = QStringLiteral("more than %1 booths").arg(maxBooths);
        else
            record = readRecord(info.filePath(), booth, &error);
        if (!record) {
            std::fprintf(stderr, "booth-service: booth file %s skipped: %s\n",
                         qPrintable(info.filePath()), qPrintable(error));
            continue;
        }
        loaded.emplace(boothKey(booth), std::move(*record));
    }
    // Locked just for the swap; the files were read into a local map without holding up readers.
    const std::lock_guard lock(m_mutex);
    m_records = std::move(loaded);
}

FleetStore::Outcome FleetStore::store(const QString &booth, const QJsonObject &status,
                                      const QDateTime &receivedAt, QString *error)
{
    // Held to the end: what is looked up in the map below still holds when the record is put in,
    // though m_mutex is released while the file is written.
    const std::lock_guard writing(m_writing);
    BoothRecord record{booth, status, receivedAt.toUTC(), {}};
    {
        const std::lock_guard lock(m_mutex);
        const auto known = m_records.find(boothKey(booth));
        // The same key with another spelling: with "Booth1" known, "booth1" is turned away, while
        // "Booth1" itself goes on.
        if (known != m_records.end() && known->second.name != booth) {
            *error =
                QStringLiteral("the service knows this booth as %1: booth names are told apart "
                               "without regard to case")
                    .arg(known->second.name);
            return Outcome::NameTaken;
        }
        // Concerns new booths alone; with 1000 known, those still update theirs.
        if (known == m_records.end() && m_records.size() >= maxBooths)
            return Outcome::TooManyBooths;
        // A problem keeps its start while successive statuses report it. Reported at 10:00 and
        // 10:01 it stands since 10:00; gone at 10:02 and back at 10:03, it stands since 10:03.
        for (const BoothProblem problem : reportedProblems(status)) {
            const bool standing =
                known != m_records.end() && known->second.problemsSince.count(problem) != 0;
            record.problemsSince[problem] =
                standing ? known->second.problemsSince.at(problem) : record.receivedAt;
        }
    }
    if (!QDir().mkpath(m_folder)) {
        *error = QStringLiteral("cannot create %1").arg(m_folder);
        return Outcome::Failed;
    }
    // The file goes before the map, so a failed write leaves the old record in memory.
    if (!storeWhole(m_folder + QLatin1Char('/') + booth + fileSuffix, fileContent(record), error))
        return Outcome::Failed;
    const std::lock_guard lock(m_mutex);
    m_records.insert_or_assign(boothKey(booth), std::move(record));
    return Outcome::Stored;
}

// Copies under the lock, so a caller can sort and format them while stores go on.
std::vector<BoothRecord> FleetStore::records() const
{
    const std::lock_guard lock(m_mutex);
    std::vector<BoothRecord> records;
    records.reserve(m_records.size());
    for (const auto &[name, record] : m_records)
        records.push_back(record);
    return records;
}
