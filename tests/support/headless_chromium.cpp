/*
 * Each call starts one Chromium process, waits for it to end and takes its result, so calls share
 * no state. The dump and the screenshot differ only in the arguments they add to the common ones.
 * The rendered text builds on the dump: a loopback server hands out an outer page that frames the
 * given one, a script in the outer page copies the frame's text into an element, and that element
 * is cut out of the dumped document. Failures are told through `error`, which is written only on
 * failure, so pass in a string that is empty.
 */
#include "headless_chromium.h"

#include "fake_http_server.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

constexpr int runLimitMs = 60000;

// True only for a normal exit with code 0; on failure `output` keeps what it held.
bool runChromium(const QStringList &arguments, QByteArray *output, QString *error)
{
    const QString binary = HeadlessChromium::binary();
    if (binary.isEmpty()) {
        *error = "chromium is not on PATH (scripts/install-deps installs it)";
        return false;
    }
    // Declared before the process and so destroyed after it: the folder is removed only once
    // Chromium has gone.
    QTemporaryDir profile;
    QStringList all{"--headless",
                    "--disable-gpu",
                    "--disable-quic",
                    "--no-first-run",
                    "--disable-background-networking",
                    "--disable-component-update",
                    "--disable-sync",
                    "--user-data-dir=" + profile.path()};
#ifdef Q_OS_UNIX
    if (geteuid() == 0)
        all << "--no-sandbox";
#endif
    all << arguments;
    QProcess chromium;
    chromium.start(binary, all);
    if (!chromium.waitForFinished(runLimitMs)) {
        chromium.kill();
        // Reaps the killed process, so its last error output can be read below.
        chromium.waitForFinished();
        *error = "chromium did not finish within a minute: " +
                 QString::fromUtf8(chromium.readAllStandardError().right(2000));
        return false;
    }
    if (chromium.exitStatus() != QProcess::NormalExit || chromium.exitCode() != 0) {
        *error =
            "chromium failed: " + QString::fromUtf8(chromium.readAllStandardError().right(2000));
        return false;
    }
    *output = chromium.readAllStandardOutput();
    return true;
}

} // namespace

QString HeadlessChromium::binary()
{
    return QStandardPaths::findExecutable("chromium");
}

QByteArray HeadlessChromium::dumpDom(const QUrl &url, QString *error)
{
    QByteArray dom;
    if (!runChromium({"--dump-dom", url.toString()}, &dom, error))
        return {};
    // A clean exit that printed nothing still counts as a failure, so an empty result comes with a
    // reason.
    if (dom.isEmpty())
        *error = "chromium dumped no document";
    return dom;
}

bool HeadlessChromium::screenshot(const QUrl &url, QSize size, const QString &file, QString *error)
{
    QByteArray output;
    return runChromium({"--hide-scrollbars", "--screenshot=" + file,
                        QString("--window-size=%1,%2").arg(size.width()).arg(size.height()),
                        url.toString()},
                       &output, error);
}

QString HeadlessChromium::renderedText(const QByteArray &html, QSize size, QString *error)
{
    // On the frame's load, before its parent's: the parent's document is dumped at its own.
    const QByteArray frame =
        QString("<!DOCTYPE html><html><body style=\"margin:0\"><iframe src=\"/page\" "
                "style=\"border:0;width:%1px;height:%2px\" onload=\"const text = "
                "document.createElement('pre'); text.id = 'rendered'; text.textContent = "
                "this.contentDocument.body.innerText; document.body.append(text)\"></iframe>"
                "</body></html>")
            .arg(size.width())
            .arg(size.height())
            .toUtf8();
    FakeHttpServer server;
    // Both pages come from one origin, without which the outer script could not read the frame's
    // document. Every path but /page gets the outer page.
    server.setHandler([&](const FakeHttpServer::Request &request) {
        FakeHttpServer::Response response;
        response.contentType = "text/html; charset=utf-8";
        response.body = request.path == "/page" ? html : frame;
        return response;
    });
    const QString dom = QString::fromUtf8(dumpDom(server.url("/"), error));
    const QRegularExpressionMatch rendered =
        QRegularExpression("<pre id=\"rendered\">(.*)</pre>",
                           QRegularExpression::DotMatchesEverythingOption)
            .match(dom);
    if (!rendered.hasMatch()) {
        // An error already set by the dump says more than this one, so it is kept.
        if (error->isEmpty())
            *error = "the frame's text did not come: " + dom.left(2000);
        return {};
    }
    // A text node is written back with these escaped.
    QString text = rendered.captured(1);
    text.replace("&lt;", "<").replace("&gt;", ">").replace("&nbsp;", QChar(0xa0));
    // Last, so that no entity is decoded twice: a literal "&lt;" on the page arrives as "&amp;lt;"
    // and must end as "&lt;", not "<".
    return text.replace("&amp;", "&");
}
