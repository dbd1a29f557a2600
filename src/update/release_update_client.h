#pragma once

#include "utility/kiosk_settings.h"
#include "utility/window_close.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <qcorotask.h>

class QJsonObject;
class QNetworkAccessManager;
class InstallerDownloadFile;
class ReleaseTransfer;

// The kiosk's self-update: asks the release host once for its latest release and, when that is
// a newer version than this build's, downloads the release's installer into the downloads
// folder at once. The installer appears there under its final name only when it is whole and
// its SHA-256 equals the digest that the release lists for it, so nothing unchecked is ever
// started. Every failure is silent for the operator: the client logs why, ends in Failed and
// does not try again.
class ReleaseUpdateClient : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        Checking,    // the latest-release query runs
        UpToDate,    // no release, or none newer than this build
        Downloading, // a newer release's installer is on its way
        Ready,       // the installer is saved and checked
        PutOff,      // the operator chose "Later"; the installer stays
        Failed,      // any step failed; nothing more happens
    };
    Q_ENUM(State)

    struct Options
    {
        ReleaseSettings release;
        QString runningVersion; // this build's, a semantic version
        QString downloadsFolder;
        QString applicationName = QStringLiteral("TrovikBooth"); // names the saved installer
        qint64 maxAnswerBytes = 1024 * 1024;                     // the latest-release answer
        qint64 maxInstallerBytes = qint64(1) << 30;              // whatever size the release lists
        std::chrono::milliseconds queryTimeout = std::chrono::seconds(30);
        std::chrono::milliseconds downloadTimeout = std::chrono::minutes(30);
        std::chrono::milliseconds idleTimeout = std::chrono::seconds(60);
        // An unfinished download's file untouched for this long was left by a killed process:
        // a running download writes far more often (see idleTimeout).
        std::chrono::seconds leftoverDownloadAge = std::chrono::minutes(10);
    };

    ReleaseUpdateClient(QNetworkAccessManager *network, Options options, QObject *parent = nullptr);
    // Ends a running download and removes its file.
    ~ReleaseUpdateClient() override;

    // The one check: the latest-release query, then, for a newer release, the download. Ends in
    // UpToDate, Ready or Failed. Meant to run once per client. It first removes the unfinished
    // downloads that killed runs left in the downloads folder.
    QCoro::Task<> run();

    State state() const { return m_state; }
    QString runningVersion() const { return m_options.runningVersion; }
    // The newer release's version text, as its tag gives it; empty until one is found.
    QString version() const { return m_version; }
    // The saved installer, while Ready or PutOff.
    QString installerPath() const { return m_installerPath; }

    // "Later": a ready update is put off; its installer stays.
    void putOff();
    // "Install Now": starts the installer of a ready or put-off update; the kiosk keeps running.
    // A missing file, a signature that does not pass or a system that does not open it is a
    // failure.
    bool install();
    // The window is about to close. A plain close starts the installer of a ready or put-off
    // update unless it was started already; a deliberate one (an installer closing the kiosk to
    // replace or remove it) starts nothing, and the installer stays for the next run. Either way
    // a running query or download ends, so that no installer file is left behind. Whatever
    // happens here, the window may close.
    void windowClosing(WindowClose close);

signals:
    void stateChanged();
    // The system has been handed the installer, which closes the kiosk to replace it.
    void installerStarted();

private:
    // What the release lists about its installer.
    struct Asset
    {
        qint64 size = 0;
        QByteArray sha256;
    };

    QCoro::Task<std::optional<QByteArray>> fetchLatestRelease();
    QCoro::Task<> download(Asset asset);
    std::optional<Asset> installerAsset(const QJsonObject &release);
    QString installerFileName() const;
    QString installerExtension() const;
    void endTransfers();
    void setState(State state);
    void fail(const QString &why);

    QNetworkAccessManager *m_network;
    const Options m_options;
    State m_state = State::Checking;
    QString m_version;
    QString m_installerPath;
    QByteArray m_installerSha256;         // checked again right before the installer is started
    bool m_installerStarted = false;      // and not put off since
    QPointer<ReleaseTransfer> m_transfer; // the running query or download
    std::unique_ptr<InstallerDownloadFile> m_download; // the installer's bytes until checked
};
