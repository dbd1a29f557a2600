/*
 * Lays out a throwaway kiosk folder, runs the kiosk in it as a child process and gathers what the
 * driver plugin reported. The folder must be valid before a run, since the run starts the binary
 * copied there and keeps its report, log and home inside it. The child gets its plan through
 * environment variables and answers through the report file, which is read once the child has
 * ended or been killed. Failures come back as text in the folder's or the run's error.
 */
#include "kiosk_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <ctime>

KioskFolder::KioskFolder(const QString &fennicapp)
{
    const QString kiosk = path(QStringLiteral("kiosk"));
    const QDir shipped(QFileInfo(fennicapp).absolutePath() + QStringLiteral("/assets"));
    // mkpath() also makes the parents, so the kiosk folder exists before the binary is copied into
    // it.
    for (const QString &folder : {QStringLiteral("kiosk/assets"), QStringLiteral("orders"),
                                  QStringLiteral("temp"), QStringLiteral("home/Downloads")})
        QDir().mkpath(path(folder));
    // QFile::copy() carries the permissions over, so the copy stays executable. On failure nothing
    // more is laid out and isValid() is false.
    if (!QFile::copy(fennicapp, binary())) {
        m_error = QStringLiteral("cannot copy ") + fennicapp;
        return;
    }
    for (const QString &picture : shipped.entryList({QStringLiteral("*.jpg")}, QDir::Files))
        QFile::copy(shipped.filePath(picture), kiosk + QStringLiteral("/assets/") + picture);
    const QJsonObject config{
        {QStringLiteral("initPath"), path(QStringLiteral("orders/"))},
        {QStringLiteral("timeoutSecondsQrScreen"), 3600}, // the guest presses BACK TO START
        {QStringLiteral("timeoutSecondsNoQrScreen"), 10},
        {QStringLiteral("temporaryPicturePath"), path(QStringLiteral("temp"))},
        {QStringLiteral("qrOnly"), true},
        {QStringLiteral("printOnly"), false},
        {QStringLiteral("boothName"), QStringLiteral("bench-kiosk")}};
    QFile file(kiosk + QStringLiteral("/assets/config.json"));
    // write() may only fill the buffer; flush() makes a full disk show here and not pass unnoticed
    // when the file closes.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(config).toJson()) < 0 ||
        !file.flush())
        m_error = QStringLiteral("cannot write ") + file.fileName();
}

// A missing tag and a line with nothing after its tag both give an empty list, so a bare "done"
// can't be told this way.
QList<QByteArray> KioskRun::find(const QByteArray &tag) const
{
    const QList<QList<QByteArray>> found = all(tag);
    return found.isEmpty() ? QList<QByteArray>() : found.constFirst();
}

// The whole first word must match: for "visit", the line "visit 3 812" gives "3" and "812".
QList<QList<QByteArray>> KioskRun::all(const QByteArray &tag) const
{
    QList<QList<QByteArray>> found;
    for (const QByteArray &line : lines) {
        QList<QByteArray> words = line.split(' ');
        if (words.value(0) == tag)
            found.append(words.mid(1));
    }
    return found;
}

namespace {

// The clock of the driver's frame times, shared by all processes on the machine, so startNs can be
// subtracted from them.
qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

KioskRun runKiosk(const KioskFolder &folder, const KioskPlatform &platform, const DriverPlan &plan,
                  int timeoutMs)
{
    // Counts over all folders, so a second run in the same folder writes driver-2.txt and
    // kiosk-2.log and can't read the first run's report.
    static int started = 0;
    const QString tag = QString::number(++started);
    const QString report = folder.path(QStringLiteral("driver-") + tag + QStringLiteral(".txt"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The bench may have set these for itself, as offscreenByDefault() does. An inherited software
    // backend would otherwise stay in force for xcb, whose branch sets none.
    for (const char *name : {"QT_QPA_PLATFORM", "QT_QUICK_BACKEND", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    const QString home = folder.path(QStringLiteral("home"));
    env.insert(QStringLiteral("HOME"), home);
    // XDG variables take precedence over HOME, so inherited ones would lead the kiosk out of its
    // folder.
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DOWNLOAD_DIR"), home + QStringLiteral("/Downloads"));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(KIOSK_DRIVER_PLUGINS));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("fennickioskdriver"));
    // Without a report path the plugin creates no driver.
    env.insert(QStringLiteral("FENNIC_DRIVER_REPORT"), report);
    env.insert(QStringLiteral("FENNIC_DRIVER_SCRIPT"), plan.script);
    env.insert(QStringLiteral("FENNIC_DRIVER_VISITS"), QString::number(plan.visits));
    env.insert(QStringLiteral("FENNIC_DRIVER_WARMUP"), QString::number(plan.warmUp));
    env.insert(QStringLiteral("FENNIC_DRIVER_CHECKPOINT_EVERY"),
               QString::number(plan.checkpointEvery));
    if (platform.name == QLatin1String("xcb")) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), platform.display);
        env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    } else {
        // The offscreen screen at the kiosk screen's size (its default is 800 x 600).
        const QString screen = folder.path(QStringLiteral("offscreen-screen.json"));
        // Written by the folder's first offscreen run and reused by later ones. The file closes
        // with this block, before the kiosk starts and reads it.
        QFile file(screen);
        if (!file.exists() && file.open(QIODevice::WriteOnly))
            file.write(R"({"screens": [{"name": "kiosk", "x": 0, "y": 0, "width": 1920,
                "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        env.insert(QStringLiteral("QT_QPA_PLATFORM"),
                   QStringLiteral("offscreen:configfile=") + screen);
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    }

    KioskRun run;
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder.path(QStringLiteral("kiosk")));
    process.setProcessChannelMode(QProcess::MergedChannels);
    // With the output going to a file, no pipe has to be drained while this thread blocks in
    // waitForFinished().
    process.setStandardOutputFile(
        folder.path(QStringLiteral("kiosk-") + tag + QStringLiteral(".log")));
    // Taken before start(), so launch times include the fork and the loading of the binary.
    run.startNs = monotonicNs();
    process.start(folder.binary(), {});
    if (!process.waitForStarted(10000)) {
        run.error = QStringLiteral("fennicapp did not start: ") + process.errorString();
        return run;
    }
    run.finished = process.waitForFinished(timeoutMs);
    if (!run.finished) {
        process.kill();
        // Waits for the killed child to be reaped, so that its exit status is known below.
        process.waitForFinished(5000);
    }
    // The exit code means something only after a normal exit; a crash or the kill gives -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Read after a timeout too, so the lines written before the kill are kept.
    QFile lines(report);
    if (lines.open(QIODevice::ReadOnly))
        for (const QByteArray &line : lines.readAll().split('\n'))
            if (!line.isEmpty())
                run.lines.append(line);
    // The driver's own error comes first, as the most exact cause, then the timeout, then an exit
    // without the "done" line.
    if (const QList<QByteArray> error = run.find("error"); !error.isEmpty())
        run.error = QString::fromUtf8(error.join(' '));
    else if (!run.finished)
        run.error = QStringLiteral("fennicapp did not end within %1 s").arg(timeoutMs / 1000);
    else if (!run.lines.contains("done"))
        run.error = QStringLiteral("fennicapp ended (exit %1) before the driver was done; see %2")
                        .arg(run.exitCode)
                        .arg(folder.path(QStringLiteral("kiosk-") + tag + QStringLiteral(".log")));
    return run;
}
