/*
 * Checks the kiosk's surroundings one after the other and prints a line of status for each
 * finding. runDoctorCommand reads the options, then passes a single Report by reference through
 * the check functions; its counts of problems and warnings are what the checks share, and they
 * decide the last line and the exit code. A check that finds a problem does not stop the ones
 * after it. Those that need values from the configuration are left out when it does not load. The
 * network and camera checks are coroutines waited for in turn, so the lines come in a fixed order.
 */
#include "doctor_command.h"

#include "built_in_settings.h"
#ifdef FENNICTL_CAMERA_CHECK
#include "camera/camera_device.h"
#include "dslr_check.h"
#endif
#ifdef FENNICTL_DSLR
#include "camera/gphoto_drivers.h"
#endif
#include "delivery/upload_queue.h"
#include "health/paper_count.h"
#include "net/http_gateway.h"
#include "provider/order_layout.h"
#include "utility/app_config.h"
#include "utility/kiosk_language.h"
#include "whole_seconds.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <qcorotask.h>

namespace {

// The probe page answers with a short text; more is not the probe page.
constexpr qint64 probeBodyLimit = 64 * 1024;
// A folder is listed this far at most: the doctor answers in bounded time whatever lies there.
constexpr int maxListedEntries = 10000;

// For wrong arguments only, before any check has run. It writes to standard error, while the
// findings go to standard output; the exit code 1 is the same as for problems found.
int fail(const QString &message)
{
    std::fprintf(stderr, "fennictl doctor: %s\n", qUtf8Printable(message));
    return 1;
}

// The checks' lines as they are made, and whether any found a problem.
class Report
{
public:
    void ok(const QString &check, const QString &detail) { line("OK", check, detail); }
    void skipped(const QString &check, const QString &detail) { line("SKIPPED", check, detail); }
    // Not wrong yet, but soon to be seen to.
    void warning(const QString &check, const QString &detail)
    {
        // Counted apart from the problems, because warnings alone leave the exit code at 0.
        ++m_warnings;
        line("WARNING", check, detail);
    }
    void problem(const QString &check, const QString &detail)
    {
        ++m_problems;
        line("PROBLEM", check, detail);
    }
    int problems() const { return m_problems; }
    int warnings() const { return m_warnings; }

private:
    // The one place where a finding is printed, so the cleaning of names below applies to the four
    // kinds of status alike.
    static void line(const char *status, const QString &check, const QString &detail)
    {
        // Names from outside (a camera's, a file's) cannot drive the operator's terminal.
        QString text = check + QStringLiteral(": ") + detail;
        for (QChar &c : text)
            if (c.category() == QChar::Other_Control)
                c = QLatin1Char('?');
        // The status is filled up to eight characters. The longest words, such as PROBLEM, have
        // seven, so the names of the checks start in the same column.
        std::printf("%-8s %s\n", status, qUtf8Printable(text));
        // Flushed at once, since the next check may wait seconds for the network or a camera and
        // the operator should see how far it got.
        std::fflush(stdout);
    }

    int m_problems = 0;
    int m_warnings = 0;
};

// Whether a file can be made in the folder, found out with a probe file of a name of its own,
// which is removed again. Empty when it can, else why not.
QString cannotCreateFileIn(const QString &folder)
{
    // The X's are replaced by characters that make the name unique, so no existing file is
    // overwritten. The destructor removes the file on whichever return is taken.
    QTemporaryFile probe(folder + QStringLiteral("/.fennictl-doctor-XXXXXX.probe"));
    if (!probe.open())
        return probe.errorString();
    // Creating a file can succeed where writing fails, on a full disk for example. flush() pushes
    // the five bytes out of Qt's buffer, so that such an error shows here and not unnoticed on
    // closing.
    if (probe.write("probe") != 5 || !probe.flush())
        return probe.errorString();
    return {};
}

// The nearest folder up from `path` that exists (or the root, when none does).
QFileInfo nearestExisting(const QString &path)
{
    // cleanPath() takes out ".." and a trailing slash, so that each path() below really goes up
    // one level. With only /srv there, /srv/a/b leads to /srv/a and then to /srv.
    QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    // At the root path() gives the root itself; without that comparison the loop would not end on
    // a root that does not exist, such as a missing drive.
    while (!info.exists() && info.path() != info.filePath())
        info = QFileInfo(info.path());
    return info;
}

// A folder that the kiosk creates when it needs it: fine when it can be written to, or when it
// is missing and can be created.
void checkKioskFolder(Report &report, const QString &check, const QString &folder,
                      const QString &advice)
{
    // Three cases in order: a file is in the way, the folder is there, or it is missing. `advice`
    // says what stays broken until the operator acts and ends each problem line.
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        return report.problem(
            check,
            QStringLiteral("%1 is a file, not a folder: %2").arg(info.absoluteFilePath(), advice));
    if (info.isDir()) {
        if (const QString why = cannotCreateFileIn(folder); !why.isEmpty())
            return report.problem(check, QStringLiteral("cannot create files in %1 (%2): %3")
                                             .arg(info.absoluteFilePath(), why, advice));
        return report.ok(check, QStringLiteral("%1 is writable").arg(info.absoluteFilePath()));
    }
    // For a missing folder the question moves up to the nearest ancestor that exists, where the
    // first new folder would have to be made. Making a file there stands in for making a folder,
    // so the check leaves no new folders behind.
    const QFileInfo existing = nearestExisting(folder);
    // The climb can stop at a file in the middle of the path, or at a root that does not exist;
    // neither is a folder.
    if (!existing.isDir())
        return report.problem(check,
                              QStringLiteral("%1 cannot be created: %2 is not a folder: %3")
                                  .arg(info.absoluteFilePath(), existing.filePath(), advice));
    if (const QString why = cannotCreateFileIn(existing.filePath()); !why.isEmpty())
        return report.problem(
            check, QStringLiteral("%1 does not exist and cannot be created in %2 (%3): %4")
                       .arg(info.absoluteFilePath(), existing.filePath(), why, advice));
    report.ok(check, QStringLiteral("%1 does not exist yet; the kiosk creates it (%2 is writable)")
                         .arg(info.absoluteFilePath(), existing.filePath()));
}

// When a file came into the folder. A copy on Windows keeps the source's modification time, so
// its creation there, where the platform records it, tells better.
QDateTime arrivalTime(const QFileInfo &file)
{
    const QDateTime modified = file.lastModified();
    const QDateTime born = file.birthTime();
    // The later of the two times counts. A JPEG last changed at 10:00 and copied in at 12:00 has
    // lain there since 12:00; by its modification time alone it would look two hours old on
    // arrival. Without a recorded birth time the modification time is used.
    return born.isValid() && born > modified ? born : modified;
}

// Gives up to two findings: whether files can be made in the folder, and whether the JPEGs in it
// are being taken. A missing folder, or a file in its place, ends the check after the first, as
// there is nothing to list.
void checkHotFolder(Report &report, const QString &folder, qint64 staleSeconds)
{
    const QString hotFolder = QStringLiteral("hot folder");
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        return report.problem(hotFolder,
                              QStringLiteral("%1 is a file, not a folder: remove it and start the "
                                             "printing software; until then PRINT fails")
                                  .arg(folder));
    if (!info.isDir())
        return report.problem(
            hotFolder,
            QStringLiteral("%1 does not exist: start the printing software (it makes the "
                           "folder) or build the kiosk with KIOSK_HOT_FOLDER naming its "
                           "hot folder; until then PRINT fails")
                .arg(folder));
    // No return here: a folder that this user cannot write to may still be readable, and the state
    // of the printing is worth telling as well.
    if (const QString why = cannotCreateFileIn(folder); !why.isEmpty())
        report.problem(hotFolder,
                       QStringLiteral("cannot create files in %1 (%2): give the kiosk's user "
                                      "write access to it; until then PRINT fails")
                           .arg(folder, why));
    else
        report.ok(hotFolder, QStringLiteral("%1 is writable").arg(folder));

    // The printing software takes each JPEG within seconds: one that lies there for long is not
    // being printed.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    int waiting = 0, stale = 0, listed = 0;
    qint64 oldestSeconds = 0;
    // Only the folder itself is listed, not its subfolders. Hidden files are included, so a JPEG
    // with a hidden name counts too.
    QDirIterator entries(folder, QDir::Files | QDir::Hidden);
    // The limit counts entries of any kind, not only JPEGs, so a folder full of other files ends
    // the loop as well. In a folder with more entries than that, the figures cover the part that
    // was listed.
    while (entries.hasNext() && listed++ < maxListedEntries) {
        const QFileInfo file(entries.next());
        const QString suffix = file.suffix().toLower();
        if (suffix != QLatin1String("jpg") && suffix != QLatin1String("jpeg"))
            continue;
        ++waiting;
        const qint64 age = arrivalTime(file).secsTo(now);
        // A file dated in the future has a negative age. It leaves the oldest at 0 and does not
        // count as stale.
        oldestSeconds = std::max(oldestSeconds, age);
        // The limit itself is already stale: with --stale-after 120, a JPEG of 119 s is still
        // waiting and one of 120 s is stale. With 0, a JPEG that has just arrived counts at once.
        stale += age >= staleSeconds ? 1 : 0;
    }
    const QString printing = QStringLiteral("printing");
    // Whole minutes are shown as minutes: 120 gives "2 min", while 90 stays "90 s".
    const QString threshold = staleSeconds % 60 == 0
                                  ? QStringLiteral("%1 min").arg(staleSeconds / 60)
                                  : QStringLiteral("%1 s").arg(staleSeconds);
    if (stale > 0)
        return report.problem(
            printing,
            QStringLiteral("%1 JPEG file(s) have lain in the hot folder for %2 or more (the oldest "
                           "for %3 s): the printing software is not picking files up; check that "
                           "it runs and that the printer is on, with paper and ribbon")
                .arg(stale)
                .arg(threshold)
                .arg(oldestSeconds));
    // Files younger than the limit are normal, as the printing software may be about to take them,
    // so they are counted in the line but remain OK.
    report.ok(printing, waiting == 0
                            ? QStringLiteral("no JPEG waits in the hot folder")
                            : QStringLiteral("%1 JPEG file(s) in the hot folder, none there for %2")
                                  .arg(waiting)
                                  .arg(threshold));
}

// The prints left on the roll, as the kiosk counts them off the operator's fennictl printer loaded.
void checkPaper(Report &report, const QString &dataFolder)
{
    const QString check = QStringLiteral("paper");
    const PaperCount count(dataFolder);
    const PaperReading paper = count.read();
    switch (paper.state) {
    case PaperReading::State::notLoaded:
        // Counting is optional: without a recorded roll there is nothing to warn about, so this is
        // OK and not a warning.
        return report.ok(check, QStringLiteral("not counted: no roll recorded (fennictl printer "
                                               "loaded N records a roll of N prints)"));
    case PaperReading::State::damaged:
        return report.problem(
            check, QStringLiteral("the paper count cannot be read (%1): run fennictl "
                                  "printer loaded N with the roll now in to count afresh")
                       .arg(paper.error));
    case PaperReading::State::counted:
        // Only a readable count goes on to the figures below; the other two states have returned.
        break;
    }
    const std::optional<qint64> left = paper.left();
    // Prints go on without a known count, so this is a warning and leaves the exit code alone. It
    // has to come before *left is read.
    if (!left)
        return report.warning(
            check, QStringLiteral("the count is unknown: %1 prints were made from a roll of %2 (a "
                                  "roll was changed without telling): run fennictl printer loaded "
                                  "N with the roll now in")
                       .arg(paper.printed)
                       .arg(paper.roll));
    const QString prints = QStringLiteral("%1 of %2 prints left").arg(*left).arg(paper.roll);
    if (paper.isLow())
        return report.warning(check, prints + QStringLiteral(": put in a fresh roll soon, then "
                                                             "run fennictl printer loaded N"));
    report.ok(check, prints);
}

// `check` names the service, `setting` the build setting that holds its address.
QCoro::Task<> checkBoothService(Report &report, QNetworkAccessManager *network, QString check,
                                QString setting, QUrl service, std::chrono::milliseconds timeout)
{
    // The texts and the address are parameters by value, so the coroutine's frame keeps its own
    // copies while it is suspended. `report` and `network` are borrowed and must outlive it, which
    // holds because runDoctorCommand waits for the end.
    const QString address = HttpGateway::loggable(service);
    // Any answer shows the service reachable; only its own faults (5xx) are the operator's.
    // The task is made before it is awaited: g++ 12 destroys temporaries of a co_await
    // expression twice.
    QCoro::Task<HttpAnswer> asking = HttpGateway::send(network, "HEAD", QNetworkRequest(service),
                                                       timeout, HttpGateway::discardBody);
    // The coroutine is suspended here until the service answers or the request fails; the event
    // loop of the caller's waitFor() carries it on.
    const HttpAnswer answer = co_await std::move(asking);
    if (!answer.answered())
        co_return report.problem(
            check, QStringLiteral("%1 does not answer (%2): check the network and the address "
                                  "(%3); until then bookings come from the offline cache and no "
                                  "QR code can be offered")
                       .arg(address, answer.failure, setting));
    // A 404 to the HEAD request is therefore OK, as it proves that the service is there, while a
    // 503 is a problem.
    if (answer.status >= 500)
        co_return report.problem(
            check, QStringLiteral("%1 answers with status %2: the service has a fault; tell its "
                                  "operator")
                       .arg(address, QString::number(answer.status)));
    report.ok(
        check,
        QStringLiteral("%1 answers (status %2)").arg(address, QString::number(answer.status)));
}

QCoro::Task<> checkProbe(Report &report, QNetworkAccessManager *network, QUrl probe,
                         std::chrono::milliseconds timeout)
{
    const QString check = QStringLiteral("internet probe");
    const QString address = HttpGateway::loggable(probe);
    // A GET, since the probe must show what the kiosk would get, with the length of the body
    // limited. The task has a name of its own for the same reason as in checkBoothService.
    QCoro::Task<HttpAnswer> asking =
        HttpGateway::send(network, "GET", QNetworkRequest(probe), timeout, probeBodyLimit);
    const HttpAnswer answer = co_await std::move(asking);
    if (!answer.answered())
        co_return report.problem(
            check, QStringLiteral("%1 does not answer (%2): the kiosk counts itself offline and "
                                  "books from the cache; check the network")
                       .arg(address, answer.failure));
    // The kiosk counts itself online on a 200 only.
    if (answer.status != 200)
        co_return report.problem(
            check, QStringLiteral("%1 answers with status %2, and the kiosk counts itself online "
                                  "only on 200: build it with KIOSK_INTERNET_PROBE_URL naming a "
                                  "page that answers 200")
                       .arg(address, QString::number(answer.status)));
    report.ok(check, QStringLiteral("%1 answers 200").arg(address));
}

#ifdef FENNICTL_DSLR
// libgphoto2's camera and port drivers, where the kiosk points it, each load with what they
// import: a driver that does not load is left out without a word, and no DSLR is listed.
void checkGphotoDrivers(Report &report)
{
    const QString check = QStringLiteral("camera drivers");
    // Has to run before the two variables are read, so that the folders loaded from and named in
    // the messages are the ones it leaves in the environment.
    useTheBuildsGphotoDrivers();
    const QString cameraFolder = qEnvironmentVariable("CAMLIBS");
    const QString portFolder = qEnvironmentVariable("IOLIBS");
    const GphotoDrivers drivers = loadGphotoDrivers(cameraFolder, portFolder);
    // Failures to load come first, because a driver that failed would also be missing from the
    // lists and the messages below would hide the cause.
    if (!drivers.failures.isEmpty())
        return report.problem(check, QStringLiteral("libgphoto2's drivers do not load (%1): "
                                                    "install the kiosk again")
                                         .arg(drivers.failures.join(QStringLiteral("; "))));
    // Drivers that load are not enough: the set could lack the one for PTP cameras, and likewise
    // the one for USB ports in the next check.
    if (!drivers.cameraDrivers.contains(QLatin1String("ptp2")))
        return report.problem(check, QStringLiteral("no ptp2 camera driver in %1 (CAMLIBS): "
                                                    "install the kiosk again")
                                         .arg(QDir::toNativeSeparators(cameraFolder)));
    if (!drivers.portDrivers.contains(QLatin1String("usb1")))
        return report.problem(check, QStringLiteral("no usb1 port driver in %1 (IOLIBS): "
                                                    "install the kiosk again")
                                         .arg(QDir::toNativeSeparators(portFolder)));
    report.ok(check, QStringLiteral("%1 in %2, %3 in %4")
                         .arg(drivers.cameraDrivers.join(QStringLiteral(", ")),
                              QDir::toNativeSeparators(cameraFolder),
                              drivers.portDrivers.join(QStringLiteral(", ")),
                              QDir::toNativeSeparators(portFolder)));
}
#endif

// `choice` is the configuration's camera key.
void checkCamera(Report &report, const QString &kind, const QString &choice)
{
    const QString check = QStringLiteral("camera");
#ifndef FENNICTL_CAMERA_CHECK
    // A build of the core alone (the Windows cross build) has no camera devices to ask.
    Q_UNUSED(kind);
    Q_UNUSED(choice);
    // A skipped check adds to neither count, so a build without camera devices can still end with
    // no problems found.
    report.skipped(check, QStringLiteral("not checked: this fennictl is built without the camera "
                                         "devices (Qt Multimedia)"));
#else
    // Waited for here: fennictl has nothing else to do meanwhile.
    const std::unique_ptr<CameraProvider> provider = makeCameraProvider(kind, choice);
    const QList<CameraDescription> cameras = QCoro::waitFor(provider->availableCameras());
    // Returns before constLast() is reached, which needs at least one camera. The configured
    // choice is named unless it is "auto", since a model that is not plugged in leaves the list
    // empty as well.
    if (cameras.isEmpty())
        return report.problem(
            check, QStringLiteral("no camera listed%1: plug the camera in, switch it on and close "
                                  "other programs that use it")
                       .arg(choice == QLatin1String("auto")
                                ? QString()
                                : QStringLiteral(" (the configuration's camera key is \"%1\")")
                                      .arg(choice)));
    // The kiosk opens the last camera listed.
    const CameraDescription &camera = cameras.constLast();
    const QString which =
        cameras.size() == 1 ? camera.name
                            : QStringLiteral("%1 (the last of %2 listed, the one the kiosk opens)")
                                  .arg(camera.name, QString::number(cameras.size()));
    // A DSLR is judged by checkDslr and not by its video formats, so this branch comes before the
    // test of the resolution.
    if (cameraKind(camera) == QLatin1String("dslr")) {
        const DslrCheck dslr = checkDslr(*provider, camera);
        const QString detail = cameras.size() == 1
                                   ? dslr.detail
                                   : dslr.detail + QStringLiteral(" (the last of %1 listed, the "
                                                                  "one the kiosk opens)")
                                                       .arg(cameras.size());
        // Passes the level on one to one. Each of the three returns, so the webcam's lines below
        // are not reached for them.
        switch (dslr.level) {
        case DslrCheck::Level::Ok:
            return report.ok(check, detail);
        case DslrCheck::Level::Warning:
            return report.warning(check, detail);
        case DslrCheck::Level::Problem:
            return report.problem(check, detail);
        }
    }
    // Only the format that the device lists is looked at; no picture is taken.
    if (camera.largestResolution.isEmpty())
        return report.problem(check, QStringLiteral("%1 lists no video formats: reinstall its "
                                                    "driver or use another camera")
                                         .arg(which));
    report.ok(check, QStringLiteral("%1, largest format %2 x %3")
                         .arg(which, QString::number(camera.largestResolution.width()),
                              QString::number(camera.largestResolution.height())));
#endif
}

// The language on screen that the configuration's key comes to, with the catalogs of the
// kiosk's folder `operatorFolder` (assets/i18n beside the configuration).
void checkLanguage(Report &report, const QString &tag, const QString &operatorFolder)
{
    const QString check = QStringLiteral("language");
    QString error;
    // `error` is filled on failure and reused by install() below; both failures are told as
    // reasons why the kiosk does not start.
    const std::optional<KioskLanguage::Choice> choice =
        KioskLanguage::choose(tag, operatorFolder, &error);
    if (!choice)
        return report.problem(check,
                              QStringLiteral("%1; the kiosk does not start with it").arg(error));
    // Read as the kiosk reads it at start-up, so that a broken catalog shows here.
    KioskLanguage reading;
    // The local object serves only to find out whether the catalogs can be read; the doctor's own
    // lines stay in English.
    if (!reading.install(*choice, &error))
        return report.problem(check,
                              QStringLiteral("%1; the kiosk does not start with it").arg(error));
    // The line is put together from the language, how it was reached and where its texts come
    // from. If "de-AT" comes to "de" with a shipped catalog, it reads: de (the closest to
    // "de-AT"), the shipped catalog.
    QString detail = choice->language;
    if (tag.isEmpty())
        detail += QStringLiteral(" (no language key)");
    else if (tag.compare(choice->language, Qt::CaseInsensitive) != 0)
        detail += QStringLiteral(" (the closest to \"%1\")").arg(tag);
    if (!choice->operatorFile.isEmpty())
        detail += choice->shippedFile.isEmpty()
                      ? QStringLiteral(", the operator's catalog %1")
                            .arg(QDir::toNativeSeparators(choice->operatorFile))
                      : QStringLiteral(", the operator's catalog %1 over the shipped one")
                            .arg(QDir::toNativeSeparators(choice->operatorFile));
    else if (!choice->shippedFile.isEmpty())
        detail += QStringLiteral(", the shipped catalog");
    else
        detail += QStringLiteral(", the kiosk's own texts");
    report.ok(check, detail);
}

// The order folders that the configuration's initPath gives: initPath followed by a booking
// number.
QStringList orderFolders(const QString &initPath)
{
    // The 0 stands for a booking number, so that the path splits where a real order's would. For
    // /srv/orders/event_ it gives the folder /srv/orders and the name event_0, and chopping the
    // digit leaves the prefix event_. For /srv/orders/ the prefix is empty.
    const QFileInfo anyOrder(initPath + QLatin1Char('0'));
    const QString prefix = anyOrder.fileName().chopped(1);
    QStringList folders;
    int listed = 0;
    QDirIterator entries(anyOrder.path(), QDir::Dirs | QDir::NoDotAndDotDot);
    while (entries.hasNext() && listed++ < maxListedEntries) {
        const QFileInfo folder(entries.next());
        const QString name = folder.fileName();
        // What follows the prefix must be a booking number: with the prefix event_, event_123 is
        // taken and event_old is passed over.
        if (name.startsWith(prefix) && OrderLayout::isBookingNumber(name.mid(prefix.size())))
            folders.append(folder.filePath());
    }
    // The iterator gives no particular order; sorting makes the lines come out alike from run to
    // run.
    folders.sort();
    return folders;
}

void checkPendingUploads(Report &report, const QString &initPath)
{
    const QString check = QStringLiteral("pending uploads");
    int waiting = 0, refused = 0;
    QStringList waitingIn;
    // Queues that may hold strips not counted here: "none waiting" would not be known.
    int unknown = 0;
    for (const QString &folder : orderFolders(initPath)) {
        const UploadQueueContents queue = UploadQueue(folder).read();
        // An unreadable queue adds nothing to the strips waiting, but counting it as unknown keeps
        // the "none waiting" line from being printed.
        if (!queue.ok()) {
            ++unknown;
            report.problem(check, QStringLiteral("cannot read the uploads waiting in %1 (%2): "
                                                 "check the folder's files and rights")
                                      .arg(folder, queue.error));
            continue;
        }
        // No `continue` at the end of this branch: the entries that could be read are still
        // counted below, so one folder can appear both as partly unread and as waiting.
        if (!queue.problems.isEmpty() || queue.unreadBytes > 0) {
            ++unknown;
            // The first few tell what is wrong; all of them would fill the screen.
            QStringList problems = queue.problems.mid(0, 3);
            if (queue.problems.size() > problems.size())
                problems << QStringLiteral("...");
            report.problem(
                check,
                QStringLiteral("not all of the upload queue in %1 could be read (%2): strips "
                               "may wait there unseen; fennictl upload %1 sends what it "
                               "reads and clears the lines that are not uploads, run it "
                               "until nothing is pending")
                    .arg(folder, problems.join(QStringLiteral("; "))));
        }
        if (!queue.entries.isEmpty()) {
            waiting += int(queue.entries.size());
            // The refused strips are part of `waiting`, not added to it: with five waiting and two
            // refused, the line speaks of five strips and of two among them.
            refused +=
                int(std::count_if(queue.entries.cbegin(), queue.entries.cend(),
                                  [](const PendingUpload &entry) { return entry.isRefused(); }));
            waitingIn.append(
                QStringLiteral("%1 in %2").arg(QString::number(queue.entries.size()), folder));
        }
    }
    if (waiting == 0) {
        if (unknown == 0)
            report.ok(check, QStringLiteral("none waiting"));
        return; // the lines above tell what is not known
    }
    const QString refusals =
        refused == 0 ? QString()
                     : QStringLiteral("; %1 of them the service refused for good, which the kiosk "
                                      "no longer sends: mend what the log says of them, then send "
                                      "them with fennictl upload")
                           .arg(refused);
    report.problem(
        check, QStringLiteral("%1 strip(s) wait to reach the booth service (%2): their "
                              "guests' download pages are missing until then; the "
                              "kiosk sends them again while it runs, or send them with "
                              "fennictl upload ORDER_FOLDER once online%3")
                   .arg(QString::number(waiting), waitingIn.join(QStringLiteral(", ")), refusals));
}

} // namespace

const CommandHelp doctorHelp{
    .name = "doctor",
    .arguments = "[--config FILE] [--service URL] [--probe URL] [--hot-folder DIR]\n"
                 "[--camera KIND] [--stale-after SECONDS] [--timeout SECONDS]",
    .summary = "check the kiosk's folders, hot folder, network, camera and\n"
               "pending uploads and the paper: OK, WARNING or PROBLEM each; exit 1\n"
               "on any PROBLEM",
};

int runDoctorCommand(const QStringList &arguments)
{
    const QString assetsFolder = QCoreApplication::applicationDirPath() + QStringLiteral("/assets");
    // Read before the options are declared, because the built-in hot folder and camera kind are
    // their defaults.
    KioskSettings settings = builtInSettings(assetsFolder);

    QCommandLineParser parser;
    const QCommandLineOption configOption(
        QStringLiteral("config"), QStringLiteral("Kiosk configuration file."),
        QStringLiteral("FILE"), assetsFolder + QStringLiteral("/config.json"));
    const QCommandLineOption serviceOption(QStringLiteral("service"),
                                           QStringLiteral("Booth service base address."),
                                           QStringLiteral("URL"));
    const QCommandLineOption probeOption(
        QStringLiteral("probe"), QStringLiteral("Internet probe page."), QStringLiteral("URL"));
    const QCommandLineOption hotFolderOption(QStringLiteral("hot-folder"),
                                             QStringLiteral("Printer hot folder."),
                                             QStringLiteral("DIR"), settings.hotFolder);
    const QCommandLineOption cameraOption(QStringLiteral("camera"),
                                          QStringLiteral("Camera devices: auto or simulated."),
                                          QStringLiteral("KIND"), settings.camera);
    const QCommandLineOption staleOption(
        QStringLiteral("stale-after"),
        QStringLiteral("Seconds after which a JPEG in the hot folder counts as not picked up."),
        QStringLiteral("SECONDS"), QStringLiteral("120"));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout"),
                                           QStringLiteral("Seconds each network check may take."),
                                           QStringLiteral("SECONDS"), QStringLiteral("5"));
    const QList<QCommandLineOption> options{configOption,    serviceOption, probeOption,
                                            hotFolderOption, cameraOption,  staleOption,
                                            timeoutOption};
    if (asksForHelp(arguments))
        return printHelp(doctorHelp, options);
    parser.addOptions(options);
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("usage: fennictl doctor [--config FILE] [--service URL] "
                                   "[--probe URL] [--hot-folder DIR] [--camera KIND] "
                                   "[--stale-after SECONDS] [--timeout SECONDS]"));
    // Both base addresses are set, so a single service stands in for bookings and photos, and the
    // separate photo check below falls away. The probe address is not changed; it has its own
    // option.
    if (parser.isSet(serviceOption)) {
        const std::optional<QUrl> service = HttpGateway::webAddress(parser.value(serviceOption));
        if (!service)
            return fail(QStringLiteral("--service must be an http or https address"));
        settings.settingsBaseUrl = *service;
        settings.photoBaseUrl = *service;
    }
    if (parser.isSet(probeOption)) {
        const std::optional<QUrl> probe = HttpGateway::webAddress(parser.value(probeOption));
        if (!probe)
            return fail(QStringLiteral("--probe must be an http or https address"));
        settings.internetProbeUrl = *probe;
    }
    // wholeSeconds() gives nothing for text outside the range. Here 0 is allowed and the upper
    // bound is a week, 604800 s.
    const std::optional<qint64> staleSeconds =
        wholeSeconds(parser.value(staleOption), 0, 7 * 24 * 3600);
    if (!staleSeconds)
        return fail(QStringLiteral("--stale-after must be a whole number of seconds, 0 or more"));
    const std::optional<qint64> timeoutSeconds = wholeSeconds(parser.value(timeoutOption), 1, 300);
    if (!timeoutSeconds)
        return fail(QStringLiteral("--timeout must be a whole number of seconds from 1 to 300"));
    // The limit applies to each request on its own: with the default of 5 s, three network checks
    // without an answer can take about 15 s together.
    const std::chrono::seconds timeout(*timeoutSeconds);
    // Each check reports its own failures; the gateway's and the camera's log lines would say
    // them twice.
    QLoggingCategory::setFilterRules(QStringLiteral("fennic.http=false\nfennic.camera=false"));

    Report report;
    const QString configPath = parser.value(configOption);
    QString error;
    // A configuration that does not load is a finding like any other, unlike a wrong option, and
    // the checks that do without it still run.
    const std::optional<AppConfig> config = AppConfig::load(configPath, &error);
    if (config)
        report.ok(QStringLiteral("configuration"), configPath);
    else
        report.problem(QStringLiteral("configuration"),
                       QStringLiteral("%1: %2; the kiosk does not start with it. Fix the file; the "
                                      "order folders, the picture folder and the pending uploads "
                                      "are checked once it loads")
                           .arg(configPath, error));
    if (config) {
        // The folder that new order folders are made in, not initPath itself, which may end in the
        // middle of a name: /srv/orders/event_ leads to /srv/orders.
        checkKioskFolder(report, QStringLiteral("order folders"),
                         QFileInfo(config->initPath + QLatin1Char('0')).path(),
                         QStringLiteral("bookings fail until the folder of initPath is writable"));
        checkKioskFolder(report, QStringLiteral("picture folder"), config->temporaryPicturePath,
                         QStringLiteral("the camera cannot save photos until temporaryPicturePath "
                                        "is a writable folder"));
        // The operator's catalogs are looked for beside the configuration file in use, so --config
        // moves this folder along with it.
        checkLanguage(report, config->language,
                      QFileInfo(configPath).absolutePath() + QStringLiteral("/i18n"));
    }
    checkHotFolder(report, parser.value(hotFolderOption), *staleSeconds);
    checkPaper(report, settings.dataFolder);

    // Shared by the network checks and kept until the function ends, as the coroutines are given
    // its address.
    QNetworkAccessManager network;
    QCoro::waitFor(checkBoothService(report, &network, QStringLiteral("booth service"),
                                     QStringLiteral("KIOSK_SETTINGS_BASE_URL"),
                                     settings.settingsBaseUrl, timeout));
    // Without a photo service of its own the same address would only be asked twice.
    if (settings.photoBaseUrl != settings.settingsBaseUrl)
        QCoro::waitFor(checkBoothService(report, &network, QStringLiteral("photo service"),
                                         QStringLiteral("KIOSK_PHOTO_BASE_URL"),
                                         settings.photoBaseUrl, timeout));
    QCoro::waitFor(checkProbe(report, &network, settings.internetProbeUrl, timeout));
#ifdef FENNICTL_DSLR
    checkGphotoDrivers(report);
#endif
    // Without a configuration the camera is still looked for, with "auto" in place of the key that
    // could not be read.
    checkCamera(report, parser.value(cameraOption),
                config ? config->camera : QStringLiteral("auto"));
    if (config)
        checkPendingUploads(report, config->initPath);

    // Only problems give exit code 1, so a script can tell a kiosk that needs attention now from
    // one with warnings, which ends with 0 and their number.
    if (report.problems() == 0) {
        if (report.warnings() > 0)
            std::printf("no problems found, %d warning(s)\n", report.warnings());
        else
            std::printf("no problems found\n");
        return 0;
    }
    std::printf("%d problem(s) found\n", report.problems());
    return 1;
}
