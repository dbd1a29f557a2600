/*
 * Builds the objects that the screens of one QML engine share and wires them together. The
 * constructor's connections carry news of prints, bookings, visits, uploads and the camera to the
 * activity counts, the printer watch and the paper tally, and ask the heartbeat for an early beat.
 * attachTo() enters the context in a map by engine, where of() and create() find it, so it has to
 * run before QML is loaded. Slow file work goes to a pool that the destructor waits for.
 */
#include "app_context.h"

#include "app/booth_status_source.h"
#include "app/navigator.h"
#include "delivery/strip_delivery.h"
#include "delivery/upload_retrier.h"
#include "health/camera_status.h"
#include "health/heartbeat.h"
#include "health/paper_tally.h"
#include "health/printer_watch.h"
#include "health/run_record.h"
#include "net/service_url.h"
#include "provider/data_model.h"
#include "provider/foto_model.h"
#include "provider/online_booking.h"
#include "utility/kiosk_log.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QQmlEngine>

namespace {

// One context per engine. Only touched on the UI thread.
QHash<const QQmlEngine *, AppContext *> &contexts()
{
    // Holds plain pointers and owns neither side; the context's destructor and the engine's
    // destroyed signal take the entries out.
    static QHash<const QQmlEngine *, AppContext *> map;
    return map;
}

} // namespace

// Members are set up in the order the header declares them: m_cache exists before m_dataModel
// takes its address, and m_ownWindowManager before m_windowManager copies it.
AppContext::AppContext(const AppConfig &config, const KioskSettings &settings, QObject *parent)
    : QObject(parent), m_config(config), m_settings(settings),
      m_cameras(makeCameraProvider(settings.camera, config.camera)),
      m_dataModel(new DataModel(&m_cache, settings.assetsFolder, this)),
      m_fotoModel(new FotoModel(this)), m_navigator(new Navigator(this)),
      m_network(new QNetworkAccessManager(this)), m_ownWindowManager(new WindowManager(this)),
      m_windowManager(m_ownWindowManager)
{
    m_dataModel->setOnlineBooking(kioskOnlineBooking(m_network, settings, config));
    m_uploadRetrier = new UploadRetrier(m_network, settings.photoBaseUrl, {}, this);
    m_stripDelivery = new StripDelivery(m_network, settings.photoBaseUrl, settings.hotFolder,
                                        m_uploadRetrier, &m_visits, this);
    // A booking names the order folder: what waits there from an earlier run is sent now.
    connect(m_dataModel, &DataModel::changed, m_uploadRetrier,
            [this] { m_uploadRetrier->watchOrderFolder(m_dataModel->paths().value(Path::order)); });

    // The booth's health, told to the booth service by the heartbeat.
    m_uptime.start();
    // Set before the paper tally gets the pool, so that no two jobs can run side by side.
    m_healthWorker.setMaxThreadCount(1);
    m_printerWatch = new PrinterWatch(settings.hotFolder, {}, this);
    m_cameraStatus = new CameraStatus(this);
    m_paperTally = new PaperTally(settings.dataFolder, &m_healthWorker, this);
    // Made after the printer watch and the camera status, because gatherBoothStatus() reads both
    // through this context without a null check.
    m_heartbeat = new Heartbeat(
        m_network,
        serviceUrl(settings.settingsBaseUrl,
                   {QStringLiteral("booths"), config.boothName, QStringLiteral("status")}),
        [this] { return gatherBoothStatus(this); }, {}, this);
    connect(m_stripDelivery, &StripDelivery::copying, m_printerWatch, &PrinterWatch::noteCopying);
    // A print is counted as soon as the delivery reports it; the printDeletedUnprinted handler
    // below gives it back if it never reached the paper.
    connect(m_stripDelivery, &StripDelivery::printed, this, [this](const QString &fileName) {
        m_printerWatch->notePrint(fileName);
        m_paperTally->countPrint();
    });
    connect(m_stripDelivery, &StripDelivery::copyFailed, m_printerWatch,
            &PrinterWatch::noteCopyFailed);
    // Its paper was never used: the roll has it still.
    connect(m_printerWatch, &PrinterWatch::printDeletedUnprinted, this,
            [this](const QString &, const QDateTime &copiedAt) {
                m_activity.printDeletedUnprinted();
                m_paperTally->givePrintBack(copiedAt);
                m_heartbeat->beatSoon();
            });
    connect(m_dataModel, &DataModel::booked, this, [this] {
        // The activity takes the booking before the beat is asked for, so that the status gathered
        // for it names the new event.
        m_activity.booked(m_dataModel->bookingNumber(), QDateTime::currentDateTimeUtc());
        m_heartbeat->beatSoon();
        recordLastBooking();
    });
    // This is a plain callback that nothing disconnects. It may capture this because m_visits is a
    // member and goes with the context.
    m_visits.setFinishObserver([this](const VisitRecord &visit) {
        m_activity.visitEnded(visit);
        m_heartbeat->beatSoon();
    });
    connect(m_uploadRetrier, &UploadRetrier::entryHandled, this,
            [this](const PendingUpload &, UploadRetrier::Outcome outcome, int) {
                // Other outcomes leave the counts as they are.
                if (outcome == UploadRetrier::Outcome::sent)
                    m_activity.uploadSentAgain();
            });
    // A failed upload lands in the queue just after its visit ends: the status tells it then.
    connect(m_uploadRetrier, &UploadRetrier::queued, m_heartbeat, &Heartbeat::beatSoon);
    // These signals pass no value on: the status reads the watch and the camera itself when it is
    // gathered.
    connect(m_printerWatch, &PrinterWatch::stateChanged, m_heartbeat, &Heartbeat::beatSoon);
    connect(m_printerWatch, &PrinterWatch::copyingChanged, m_heartbeat, &Heartbeat::beatSoon);
    connect(m_cameraStatus, &CameraStatus::changed, m_heartbeat, &Heartbeat::beatSoon);
}

void AppContext::recordLastBooking()
{
    // Without a data folder there is nowhere to keep the record, and the booking goes on without
    // one.
    if (m_settings.dataFolder.isEmpty())
        return;
    // On the health worker: the record is on the disk itself before it counts.
    m_healthWorker.start(
        [folder = m_settings.dataFolder,
         booking = RunRecord::LastBooking{m_dataModel->bookingNumber(), QDate::currentDate()}] {
            // A failed write is only logged; the booking itself stands.
            QString error;
            if (!RunRecord::writeLastBooking(folder, booking, &error))
                KioskLog::line(QStringLiteral("The last booking was not recorded: ") + error);
        });
}

AppContext::~AppContext()
{
    // Null when the context was never attached or the engine went first. Otherwise the entry goes
    // now, so that of() cannot find a context that is being torn down.
    if (m_engine)
        contexts().remove(m_engine);
    // The health worker's jobs hold copies only; they end before the pool goes.
    m_healthWorker.waitForDone();
}

void AppContext::attachTo(QQmlEngine *engine)
{
    // One context for an engine and one engine for a context. Where Q_ASSERT is compiled out, a
    // second attachTo() for an engine would replace its entry in the map.
    Q_ASSERT(!m_engine && !contexts().contains(engine));
    m_engine = engine;
    contexts().insert(engine, this);
    // The context may die before the engine (tests); forget it then.
    connect(engine, &QObject::destroyed, this, [this] {
        // The QQmlEngine part is already destroyed here, so the pointer serves only as a key.
        // Clearing it keeps the destructor from removing the entry of a later engine at the same
        // address.
        contexts().remove(m_engine);
        m_engine = nullptr;
    });
}

AppContext *AppContext::of(const QObject *object)
{
    const QQmlEngine *engine = qmlEngine(object);
    // Also nullptr for an engine that no context was attached to.
    return engine ? contexts().value(engine) : nullptr;
}

// The QML engine calls this for its singleton and gets the context attached to it, not a new one.
AppContext *AppContext::create(QQmlEngine *engine, QJSEngine *)
{
    AppContext *context = contexts().value(engine);
    Q_ASSERT_X(context, "AppContext", "attachTo() the engine before loading QML");
    // Without this the engine would take the singleton for its own and delete it.
    QJSEngine::setObjectOwnership(context, QJSEngine::CppOwnership);
    return context;
}

QString AppContext::asset(const QString &name) const
{
    // Only joins the names; whether the file exists is not checked.
    return m_settings.assetsFolder + QLatin1Char('/') + name;
}
