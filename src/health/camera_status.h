#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// What a camera device measures of its camera while it is open; each part empty where the device
// does not know it (a webcam reports no battery).
struct CameraReadings
{
    std::optional<int> batteryPercent;
    std::optional<double> liveViewFps;     // frames the live view received a second, lately
    std::optional<qint64> shutterToFileMs; // of the last picture: from the shutter to its file

    bool operator==(const CameraReadings &) const = default;
};

// The kiosk's camera as the screens last found it: the booking form's probe and the capture
// screen report each opening, failure and loss here, and a remote look at the booth reads it.
// changed() comes only when something changed, so a screen that tries again and again while the
// camera stays away reports it once; the readings, which change with every frame, never make it
// come.
class CameraStatus : public QObject
{
    Q_OBJECT

public:
    // `today` is the kiosk's local date, for the reconnections of the day.
    explicit CameraStatus(QObject *parent = nullptr,
                          std::function<QDate()> today = &QDate::currentDate);

    // Whether a camera opened at the last try; nothing before the kiosk first looked.
    std::optional<bool> present() const { return m_present; }
    // The camera tried last, as its listing names it; empty when none is listed.
    QString name() const { return m_name; }
    // The camera's own description of its last failure; empty since it last opened.
    QString lastError() const { return m_lastError; }
    // Of the camera that opened last: "dslr", "webcam" or "simulated", and its model; empty
    // before one opened.
    QString kind() const { return m_kind; }
    QString model() const { return m_model; }
    // Its device's last readings; they stay when the device goes.
    const CameraReadings &readings() const { return m_readings; }
    // The openings today that followed a failure or loss of a camera that had opened: the
    // camera came back.
    int reconnectsToday() const;

    void opened(const QString &name, const QString &kind = QString());
    void failed(const QString &name, const QString &error);
    // The open camera refused a picture (a full card): still there, with the reason.
    void pictureFailed(const QString &name, const QString &error);
    void noneListed();
    void setReadings(const CameraReadings &readings) { m_readings = readings; }

signals:
    void changed();

private:
    void set(bool present, const QString &name, const QString &lastError);

    std::function<QDate()> m_today;
    std::optional<bool> m_present;
    QString m_name;
    QString m_lastError;
    QString m_kind;
    QString m_model;
    CameraReadings m_readings;
    bool m_everOpened = false;
    bool m_away = false; // it failed or went since it last opened
    QDate m_reconnectDay;
    int m_reconnects = 0; // on m_reconnectDay
};
