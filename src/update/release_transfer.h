#pragma once

#include <QByteArrayView>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Whether the kiosk fetches anything from this release address: https, or plain http to this
// machine only (the tests' and the demo's fake release host).
bool isReleaseAddress(const QUrl &url);

// What one transfer ended with.
struct ReleaseAnswer
{
    int status = 0;       // 0 when no whole answer came
    qint64 bodyBytes = 0; // bytes handed to the sink
    QString failure;      // why no whole answer came, for the log

    bool answered() const { return status != 0; }
};

// One GET from the release host, with no headers of the kiosk's own, its body handed to a sink
// chunk by chunk as it arrives, so an installer is never held in memory. Unlike the other
// requests of the kiosk it follows redirects (a release file is served from another host), up
// to maxRedirects and only to release addresses, and it can be aborted, e.g. when the window
// closes mid-download. It follows them itself, one request per hop: Qt's own following ends a
// redirect loop whose host closes its connections as an answer with status 100 and no error.
// It ends, as failed, when the body would pass its byte budget, when nothing arrives for the
// idle time, when the whole exchange takes longer than its time-out, or when the sink refuses
// a chunk. finished() is emitted exactly once, queued or not, whichever way it ends.
class ReleaseTransfer : public QObject
{
    Q_OBJECT

public:
    // False stops the transfer as failed (e.g. the disk is full).
    using Sink = std::function<bool(QByteArrayView chunk)>;
    struct Limits
    {
        qint64 maxBodyBytes;
        std::chrono::milliseconds timeout;     // the whole exchange
        std::chrono::milliseconds idleTimeout; // between two arrivals
    };
    static constexpr int maxRedirects = 5;

    // Starts at once.
    ReleaseTransfer(QNetworkAccessManager *network, const QUrl &url, Limits limits, Sink sink,
                    QObject *parent = nullptr);
    ~ReleaseTransfer() override;

    bool isFinished() const { return m_finished; }
    const ReleaseAnswer &answer() const { return m_answer; }
    // Ends a running transfer as failed; the sink is not called again.
    void abort();

signals:
    void finished();

private:
    void send(const QUrl &url);
    bool isRedirect() const;
    void followRedirect();
    void checkDeclaredLength();
    void takeBody();
    void replyFinished();
    void fail(const QString &why);
    void finish();

    QUrl m_url;
    Limits m_limits;
    Sink m_sink;
    QPointer<QNetworkReply> m_reply; // the network manager owns it
    QTimer *m_deadline = nullptr;
    ReleaseAnswer m_answer;
    QNetworkAccessManager *m_network;
    int m_redirects = 0; // followed so far
    bool m_finished = false;
};
