/*
 * Moves the body of a GET into a sink, driven by the signals of the current reply. The constructor
 * arms a deadline and calls send(); headers then go to checkDeclaredLength(), body bytes to
 * takeBody() and the end of the reply to replyFinished(), which sends the next hop or settles the
 * answer. Success and failure both end in finish(), which cuts the reply off before it tells the
 * listener. m_reply is the hop in progress, while m_deadline, m_redirects and m_answer span all
 * hops.
 */
#include "release_transfer.h"

#include "net/http_gateway.h"
#include "utility/log_categories.h"

#include <QHostAddress>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// Read from the network a little at a time: Qt stops reading the socket while this is full, so
// a fast host never fills the memory ahead of the sink.
constexpr qint64 readBufferBytes = 256 * 1024;

QString errorName(QNetworkReply::NetworkError error)
{
    return QString::fromLatin1(
        QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
}

// Qt reports an error status (an HTTP 404, a 500) as an error of the reply too: that is still an
// answer. Any other error means the exchange broke off, even after a status had arrived.
bool exchangeBrokeOff(QNetworkReply::NetworkError error)
{
    using Reply = QNetworkReply;
    // A 404 arrives as ContentNotFoundError, inside this range, and so counts as an answer; a
    // refused or timed-out connection lies outside both ranges and does not.
    const bool contentStatus =
        error >= Reply::ContentAccessDenied && error <= Reply::UnknownContentError;
    const bool serverStatus =
        error >= Reply::InternalServerError && error <= Reply::UnknownServerError;
    return error != Reply::NoError && !contentStatus && !serverStatus;
}

} // namespace

bool isReleaseAddress(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") &&
           (url.host() == QLatin1String("localhost") || QHostAddress(url.host()).isLoopback());
}

ReleaseTransfer::ReleaseTransfer(QNetworkAccessManager *network, const QUrl &url, Limits limits,
                                 Sink sink, QObject *parent)
    : QObject(parent), m_url(url), m_limits(limits), m_sink(std::move(sink)), m_network(network)
{
    // This ends inside the constructor, before a caller can connect to finished(), so callers must
    // test isFinished() before they wait. m_deadline and m_reply are still null here, which
    // finish() allows for.
    if (!isReleaseAddress(url)) {
        fail(QStringLiteral("not a release address"));
        return;
    }
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("no whole answer within %1 ms").arg(m_limits.timeout.count()));
    });
    // Started once and not per hop, so a chain of redirects cannot stretch the total time.
    m_deadline->start(m_limits.timeout);
    send(url);
}

ReleaseTransfer::~ReleaseTransfer()
{
    if (m_reply) {
        // Disconnected first, because abort() makes the reply emit finished(), which would call
        // into a transfer being destroyed.
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void ReleaseTransfer::abort()
{
    if (!m_finished)
        fail(QStringLiteral("aborted"));
}

void ReleaseTransfer::send(const QUrl &url)
{
    QNetworkRequest request(url);
    // A redirect ends the reply; followRedirect() looks at it and sends the next request.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int(m_limits.idleTimeout.count()));
    m_reply = m_network->get(request);
    m_reply->setReadBufferSize(readBufferBytes);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &ReleaseTransfer::checkDeclaredLength);
    connect(m_reply, &QNetworkReply::readyRead, this, &ReleaseTransfer::takeBody);
    connect(m_reply, &QNetworkReply::finished, this, &ReleaseTransfer::replyFinished);
}

bool ReleaseTransfer::isRedirect() const
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A 3xx without a Location, such as a usual 304, is no redirect and ends as an ordinary
    // answer.
    return status >= 300 && status < 400 && m_reply->hasRawHeader("Location");
}

void ReleaseTransfer::followRedirect()
{
    const QUrl from = m_reply->url();
    // Location may be relative: "/b/file" keeps the scheme and host of the hop that sent it.
    const QUrl target = from.resolved(QUrl::fromEncoded(m_reply->rawHeader("Location")));
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    qCDebug(lcHttp).noquote() << "GET" << HttpGateway::loggable(from) << "->" << status << "to"
                              << HttpGateway::loggable(target);
    // Tested before the count goes up: five redirects are followed and the sixth fails.
    if (m_redirects == maxRedirects)
        return fail(QStringLiteral("too many redirects (more than %1), the last to %2")
                        .arg(maxRedirects)
                        .arg(HttpGateway::loggable(target)));
    if (!isReleaseAddress(target))
        return fail(QStringLiteral("redirected to %1, which is not a release address")
                        .arg(HttpGateway::loggable(target)));
    ++m_redirects;
    // The old reply is still emitting finished(), so it is only deleted later, and its signals are
    // cut before m_reply moves to the next hop.
    disconnect(m_reply, nullptr, this, nullptr);
    m_reply->deleteLater();
    send(target);
}

void ReleaseTransfer::checkDeclaredLength()
{
    if (isRedirect())
        return; // its body is dropped

    const QVariant declared = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (declared.isValid() && declared.toLongLong() > m_limits.maxBodyBytes)
        fail(QStringLiteral("body of %1 bytes announced, more than %2")
                 .arg(declared.toLongLong())
                 .arg(m_limits.maxBodyBytes));
}

void ReleaseTransfer::takeBody()
{
    if (isRedirect()) {
        m_reply->skip(m_reply->bytesAvailable()); // a redirect's page is not the answer
        return;
    }
    while (!m_finished && m_reply->bytesAvailable() > 0) {
        // Tested before the sink sees the chunk. With a limit of 1000 and 900 bytes passed on, 100
        // more are accepted and 150 end the transfer.
        if (m_answer.bodyBytes + m_reply->bytesAvailable() > m_limits.maxBodyBytes)
            return fail(QStringLiteral("body larger than %1 bytes").arg(m_limits.maxBodyBytes));
        const QByteArray chunk = m_reply->read(readBufferBytes);
        m_answer.bodyBytes += chunk.size();
        if (!m_sink(chunk))
            return fail(QStringLiteral("the body could not be stored"));
    }
}

void ReleaseTransfer::replyFinished()
{
    takeBody(); // what came with the end of the reply
    // takeBody() may have failed and cleared m_reply, which the lines below use.
    if (m_finished)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A status alone is not enough: when the connection is lost halfway through the body, the
    // status is set and only the error tells.
    if (!status.isValid() || exchangeBrokeOff(m_reply->error()))
        return fail(errorName(m_reply->error()));
    if (isRedirect())
        return followRedirect();
    m_answer.status = status.toInt();
    qCDebug(lcHttp).noquote() << "GET" << HttpGateway::loggable(m_url) << "->" << m_answer.status;
    finish();
}

void ReleaseTransfer::fail(const QString &why)
{
    m_answer.status = 0;
    m_answer.failure = why;
    qCInfo(lcHttp).noquote() << "GET" << HttpGateway::loggable(m_url) << "failed:" << why;
    finish();
}

void ReleaseTransfer::finish()
{
    m_finished = true;
    if (m_deadline)
        m_deadline->stop();
    if (m_reply) {
        // Nothing more of this reply reaches the transfer, not even the end that abort() sends.
        disconnect(m_reply, nullptr, this, nullptr);
        if (m_reply->isRunning())
            m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    emit finished();
}
