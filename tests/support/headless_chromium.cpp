#include "headless_chromium.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

constexpr int runLimitMs = 60000;

bool runChromium(const QStringList &arguments, QByteArray *output, QString *error)
{
    const QString binary = HeadlessChromium::binary();
    if (binary.isEmpty()) {
        *error = "chromium is not on PATH (scripts/install-deps installs it)";
        return false;
    }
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
