#pragma once

#include <QList>
#include <QString>
#include <QTemporaryDir>

// A kiosk folder as an operator lays it out: a copy of fennicapp beside an assets folder (the
// build's pictures and a config.json in QR-only mode), its orders and camera pictures beside it,
// and a home folder of its own (the data folder with its logs, the downloads folder).
class KioskFolder
{
public:
    // `fennicapp` is the binary to copy; its own assets folder gives the pictures.
    explicit KioskFolder(const QString &fennicapp);

    bool isValid() const { return m_error.isEmpty(); }
    QString errorText() const { return m_error; }
    QString path(const QString &name = QString()) const { return m_dir.filePath(name); }
    QString binary() const { return path(QStringLiteral("kiosk/fennicapp")); }

private:
    QTemporaryDir m_dir;
    QString m_error;
};

// How the kiosk's window is drawn.
struct KioskPlatform
{
    QString name;    // "offscreen" (the software renderer) or "xcb" (OpenGL through Mesa)
    QString display; // the X server's, for xcb
};

// One start of the kiosk with the driver plugin in it, to its end.
struct KioskRun
{
    qint64 startNs = 0; // CLOCK_MONOTONIC just before the fork
    bool finished = false;
    int exitCode = -1;
    QList<QByteArray> lines; // the driver's report, line by line
    QString error;           // what went wrong, empty when the driver said done

    // The words of the first line that starts with `tag`, the tag left out.
    QList<QByteArray> find(const QByteArray &tag) const;
    QList<QList<QByteArray>> all(const QByteArray &tag) const;
};

struct DriverPlan
{
    QString script; // first-frame, book or visits
    int visits = 0;
    int warmUp = 0;
    int checkpointEvery = 0;
};

// Starts the folder's kiosk on `platform` with the driver's `plan` and waits for it to end
// (killing it after `timeoutMs`). Its output goes to <folder>/kiosk-<n>.log.
KioskRun runKiosk(const KioskFolder &folder, const KioskPlatform &platform, const DriverPlan &plan,
                  int timeoutMs);
