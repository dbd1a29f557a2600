#pragma once

#include "booth_problems.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <cstddef>
#include <map>
#include <mutex>
#include <vector>

// The last status of each booth, as a kiosk sent it (checked: booth_status.h), the service's own
// time of receiving it and since when each problem it reports has stood.
struct BoothRecord
{
    QString name;
    QJsonObject status;
    QDateTime receivedAt; // UTC
    std::map<BoothProblem, QDateTime> problemsSince;
};

// The booths' last statuses, kept in memory and as one file per booth in a folder
// (DATA/booths/NAME.json), each written whole, so a restart finds them again. Booths are told
// apart without regard to case, on every platform: Windows keeps "Booth1.json" and "booth1.json"
// as one file. Safe to call from the server's worker threads.
class FleetStore
{
public:
    static constexpr std::size_t maxBooths = 1000;
    // Largest booth file read at start: a status and what the service adds to it.
    static constexpr qint64 maxFileBytes = 64 * 1024;

    explicit FleetStore(QString folder);

    // Reads the folder's booth files; a damaged one, or one whose name differs only in case from
    // one read before it, is skipped with one line on stderr. Sweeps the temporaries that a crash
    // left there.
    void load();

    enum class Outcome
    {
        Stored,
        NameTaken,
        TooManyBooths,
        Failed
    };
    // Keeps `status` as the booth's last one; a new booth only while fewer than maxBooths are
    // known, and only with a name that differs in more than case from the known ones' (NameTaken,
    // with `error` naming the known booth's). Failed, with `error` set, when its file cannot be
    // written: the record stays as it was.
    Outcome store(const QString &booth, const QJsonObject &status, const QDateTime &receivedAt,
                  QString *error);

    std::vector<BoothRecord> records() const;

private:
    QString m_folder;
    std::mutex m_writing;       // one store at a time, so each booth's file and record stay in step
    mutable std::mutex m_mutex; // guards m_records; never held while a file is written
    std::map<QString, BoothRecord> m_records; // by the name's case fold
};
