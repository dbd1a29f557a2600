/*
 * Builds the body of the booth's status in two steps. The calling thread first fills a BoothStatus
 * from the context's objects; a job in the health worker then adds what it reads from the disk and
 * encodes the result. The job works on copies of the status and the folder names, so it touches
 * nothing of the context, which may go away while the coroutine waits.
 */
#include "booth_status_source.h"

#include "app/app_context.h"
#include "app/navigator.h"
#include "health/booth_files.h"
#include "health/camera_status.h"
#include "health/printer_watch.h"
#include "utility/kiosk_log.h"

#include <QFileInfo>
#include <QHash>
#include <QtConcurrent>
#include <qcorofuture.h>

namespace {

QString modeName(VisitRecord::Mode mode)
{
    // There is no default case, so that a compiler can warn about a mode added without a name;
    // such a value would give an empty string.
    switch (mode) {
    case VisitRecord::Mode::normal:
        return QStringLiteral("normal");
    case VisitRecord::Mode::printOnly:
        return QStringLiteral("printOnly");
    case VisitRecord::Mode::qrOnly:
        return QStringLiteral("qrOnly");
    }
    return {};
}

// Turns empty text into no value, so that the status can tell a missing event, screen or camera
// kind from a named one.
std::optional<QString> orNothing(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// What the context holds in memory, without a file-system call.
BoothStatus statusInMemory(AppContext &context)
{
    const AppConfig &config = context.config();
    BoothStatus status;
    status.booth = config.boothName;
    status.version = context.settings().version;
    status.language = config.language.isEmpty() ? QStringLiteral("en") : config.language;
    status.mode = modeName(VisitRecorder::modeOf(config));
    const BoothActivity &activity = context.activity();
    status.event = orNothing(activity.bookingNumber());
    status.bookedAt = activity.bookedAt();
    status.uptimeSeconds = context.uptimeSeconds();
    // With an empty stack top() is "", the table has no name for it, and the status ends up with
    // no screen. A screen missing from the table goes the same way.
    status.screen = orNothing(statusScreenName(context.navigator()->top()));
    status.visits = activity.visits();
    status.prints = activity.prints();
    status.uploads = activity.uploads();
    // Taken once, so that the figures below come from a single reading. Only deletedUnprinted
    // comes from the activity, where the context counts it.
    const HotFolderStatus hotFolder = context.printerWatch()->status();
    status.hotFolder = {.waiting = hotFolder.waiting,
                        .oldestAgeSeconds = hotFolder.oldestAgeSeconds,
                        .stalled = hotFolder.stalled,
                        .failing = hotFolder.failing,
                        .error = hotFolder.error,
                        .deletedUnprinted = activity.deletedUnprinted()};
    const CameraStatus &camera = *context.cameraStatus();
    const CameraReadings &readings = camera.readings();
    status.camera = {.present = camera.present(),
                     .name = camera.name(),
                     .lastError = camera.lastError(),
                     .kind = orNothing(camera.kind()),
                     .model = orNothing(camera.model()),
                     .batteryPercent = readings.batteryPercent,
                     .liveViewFps = readings.liveViewFps,
                     .lastShutterToFileMs = readings.shutterToFileMs,
                     .reconnectsToday = camera.reconnectsToday()};
    // Holds its default values when setSupervision() was not called.
    const SupervisedStart &supervised = context.supervisedStart();
    status.restarts = {.today = supervised.restartsToday,
                       .lastCause = supervised.lastRestart,
                       .stopped = supervised.restartsStopped};
    status.lastError = KioskLog::lastErrorLine();
    status.lastVisitAt = activity.lastVisitAt();
    return status;
}

} // namespace

QString statusScreenName(const QString &screen)
{
    // Filled on the first call. The keys are the names Navigator keeps on its stack, so a new
    // screen needs an entry here to show up in the status.
    static const QHash<QString, QString> names{
        {Screen::LaunchForm, QStringLiteral("booking")},
        {Screen::StartScreen, QStringLiteral("start")},
        {Screen::FotoScreen, QStringLiteral("capture")},
        {Screen::PrintOrBackScreen, QStringLiteral("printChoice")},
        {Screen::PrintOnlyScreen, QStringLiteral("printOnly")},
        {Screen::PrintAndQrScreen, QStringLiteral("printAndQr")},
        {Screen::QrOnlyScreen, QStringLiteral("qrOnly")},
        {Screen::NoQrScreen, QStringLiteral("noQr")}};
    return names.value(screen);
}

// The QPointer is taken by value: the copy lives in the coroutine and turns null if the context
// dies during the wait. Call it on the UI thread, which owns the objects read here.
QCoro::Task<QByteArray> gatherBoothStatus(QPointer<AppContext> context)
{
    // Nothing before the co_await gives up the thread, so this one check covers each use of the
    // context up to there.
    if (!context)
        co_return QByteArray();
    BoothStatus status = statusInMemory(*context);
    // Before a booking the order folder stays empty. The orders root is the folder part of
    // initPath with a character added: both "/data/orders/" and "/data/orders/E" give
    // "/data/orders".
    const BoothFilePlaces places{
        .orderFolder = context->activity().bookingNumber().isEmpty()
                           ? QString()
                           : context->dataModel()->path(Path::order),
        .ordersRoot = QFileInfo(context->config().initPath + QLatin1Char('0')).path(),
        .hotFolder = context->settings().hotFolder,
        .dataFolder = context->settings().dataFolder};
    // The lambda is mutable so that the job can fill in its own copy of the status. The context's
    // destructor waits for the pool, so a job under way still ends properly.
    QFuture<QByteArray> reading =
        QtConcurrent::run(context->healthWorker(), [status, places]() mutable {
            applyBoothFiles(readBoothFiles(places, QDateTime::currentDateTimeUtc()), status);
            return encodeBoothStatus(status);
        });
    const QByteArray body = co_await reading;
    // The context is tested again because it may have gone during the wait; the finished body is
    // dropped then.
    co_return context ? body : QByteArray();
}
