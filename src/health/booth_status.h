#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// The state of one booth as its heartbeat tells the booth service: the status JSON object that
// the kiosk sends with `PUT <service>/booths/<booth name>/status`. Unknown or absent values are
// empty optionals (null in the JSON); times are UTC.
struct BoothStatus
{
    QString booth;
    QString version;
    QString language;             // the configured tag, "en" when none
    QString mode;                 // "normal", "printOnly" or "qrOnly"
    std::optional<QString> event; // the booked booking number
    QDateTime bookedAt;           // invalid before a booking
    qint64 uptimeSeconds = 0;
    std::optional<QString> screen; // "booking", "start", "capture", "printChoice", ...
    int visits = 0;
    int prints = 0;
    int uploads = 0;

    struct Queue
    {
        std::optional<int> waiting; // nothing when the queue could not be read
        std::optional<int> refused;
        std::optional<qint64> oldestAgeSeconds; // of the strips waiting
    } queue;

    struct HotFolder
    {
        int waiting = 0;
        std::optional<qint64> oldestAgeSeconds;
        bool stalled = false;
        bool failing = false;     // the last copy into it failed and none has worked since
        QString error;            // why, in plain words; empty when not failing
        int deletedUnprinted = 0; // prints the kiosk deleted unprinted since the booking
    } hotFolder;

    struct Paper
    {
        std::optional<qint64> roll; // nothing when no roll is recorded or the count is damaged
        std::optional<qint64> printed;
        std::optional<qint64> left; // nothing also when below zero
        std::optional<bool> low;
    } paper;

    struct Disk
    {
        std::optional<qint64> ordersFreeBytes;
        std::optional<qint64> hotFolderFreeBytes;
    } disk;

    struct Camera
    {
        std::optional<bool> present;
        QString name;
        QString lastError;
        // Of the camera that opened last: "dslr", "webcam" or "simulated", and its model.
        std::optional<QString> kind;
        std::optional<QString> model;
        std::optional<int> batteryPercent;
        std::optional<double> liveViewFps;
        std::optional<qint64> lastShutterToFileMs;
        int reconnectsToday = 0;
    } camera;

    // The supervisor's restarts of the kiosk; nothing in them for a kiosk started by hand.
    struct Restarts
    {
        std::optional<int> today;
        QString lastCause;
        QString stopped; // what made the supervisor stop restarting; empty while it restarts
    } restarts;

    QString lastError; // the kiosk's last error log line
    QDateTime lastVisitAt;
};

// The status as one JSON object of at most maxStatusBytes. Texts are cut to maxStatusText
// characters (the service keeps no more), and shorter still should the whole not fit otherwise:
// whatever the camera's name or an error line holds, the body stays within the limit.
inline constexpr qsizetype maxStatusBytes = 16 * 1024;
inline constexpr qsizetype maxStatusText = 200;
QByteArray encodeBoothStatus(const BoothStatus &status);

// A time as the status writes it: UTC with seconds, "2027-01-03T17:40:00Z".
QString statusTime(const QDateTime &time);
