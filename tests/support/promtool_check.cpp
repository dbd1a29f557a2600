/*
 * Feeds the metrics to promtool on its standard input and returns what it prints on either
 * channel, trimmed.
 */
#include "promtool_check.h"

#include <QProcess>
#include <QStandardPaths>

QString promtoolProblems(const QByteArray &metrics, bool *ran)
{
    *ran = false;
    const QString binary = QStandardPaths::findExecutable("promtool");
    if (binary.isEmpty())
        return "promtool is not on PATH (scripts/install-deps installs it)";
    QProcess promtool;
    promtool.setProcessChannelMode(QProcess::MergedChannels);
    promtool.start(binary, {"check", "metrics"});
    promtool.write(metrics);
    // Promtool reads to the end of its input, so without this it would wait until the time limit.
    promtool.closeWriteChannel();
    if (!promtool.waitForFinished(60000)) {
        promtool.kill();
        promtool.waitForFinished();
        return "promtool did not finish within a minute";
    }
    *ran = true;
    const QString said = QString::fromUtf8(promtool.readAll()).trimmed();
    // A failing exit that printed nothing must not pass for "no problems".
    if (promtool.exitStatus() != QProcess::NormalExit || promtool.exitCode() != 0)
        return said.isEmpty() ? QString("promtool exited with %1").arg(promtool.exitCode()) : said;
    return said;
}
