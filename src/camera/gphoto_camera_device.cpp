#include "gphoto_camera_device.h"

#include "camera/camera_wait.h"
#include "camera/gphoto_drivers.h"
#include "camera/gphoto_worker.h"
#include "platform/durable_file.h"
#include "utility/log_categories.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QPromise>
#include <QVideoSink>
#include <cmath>
#include <future>
#include <gphoto2/gphoto2-port-result.h>
#include <gphoto2/gphoto2-result.h>
#include <qcorosignal.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// How often the device looks whether its camera's call has run past its bound.
constexpr auto watchdogInterval = 50ms;
// The listing's bound: libgphoto2 asks every USB device.
constexpr auto listingBound = 5s;
// The error code of a wait cut short by the device's release or destruction.
constexpr int closedError = 3;

// The answers of a camera that is gone or no longer answers: its connection is dead.
bool isConnectionFailure(int code)
{
    switch (code) {
    case GP_ERROR_IO:
    case GP_ERROR_TIMEOUT:
    case GP_ERROR_IO_INIT:
    case GP_ERROR_IO_READ:
    case GP_ERROR_IO_WRITE:
    case GP_ERROR_IO_UPDATE:
    case GP_ERROR_IO_USB_CLEAR_HALT:
    case GP_ERROR_IO_USB_FIND:
    case GP_ERROR_IO_USB_CLAIM:
    case GP_ERROR_IO_LOCK:
        return true;
    default:
        return false;
    }
}

// CAP_<capture time in ms>.jpg, as the other devices name their pictures; a later millisecond
// when a picture of that name is there already (a camera can be that fast).
QString newPicturePath(const QString &folder)
{
    qint64 at = QDateTime::currentMSecsSinceEpoch();
    QString path;
    do
        path = QDir(folder).filePath(QStringLiteral("CAP_%1.jpg").arg(at++));
    while (QFile::exists(path));
    return path;
}

} // namespace

struct GphotoCameraDevice::Picture
{
    GphotoAnswer answer;
    GphotoPictureReport report;
    // ptp2 answers a StoreFull event during the capture with GP_ERROR_NO_MEMORY, but a capture
    // refused for a full card with a PTP error like any other: the card's free space tells.
    bool cardFull = false;
    QString writeFailure;
};

// The outcome of one call: its result, none when the call was let go of (the camera was lost)
// or `closed` when the device was released or destroyed meanwhile.
template <typename Result> struct Called
{
    bool closed = false;
    std::optional<Result> result;
};

GphotoCameraDevice::GphotoCameraDevice(QString pictureFolder, Options options)
    : m_pictureFolder(std::move(pictureFolder)), m_options(std::move(options))
{
    m_watchdog.setInterval(watchdogInterval);
    connect(&m_watchdog, &QTimer::timeout, this, &GphotoCameraDevice::checkBounds);
}

// The worker goes with the members, before the QObject base: the frames it posted meanwhile go
// with the object, and from then on nothing it does reaches it.
GphotoCameraDevice::~GphotoCameraDevice() = default;

namespace {

// Runs a job on the device's worker and waits for it, for the device's release or destruction,
// or for the device to let go of its calls.
template <typename Result>
QCoro::Task<Called<Result>>
runOnWorker(GphotoCameraDevice *device, GphotoWorker &worker, int connection,
            std::chrono::milliseconds bound,
            std::function<Result(GphotoSession &, const std::atomic_bool &)> job)
{
    const QFuture<Result> future = worker.run<Result>(bound, std::move(job));
    CameraWait wait(device);
    QFutureWatcher<Result> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &wait, &CameraWait::end);
    QObject::connect(device, &GphotoCameraDevice::callsAbandoned, &wait,
                     [&wait, connection](int abandoned) {
                         if (abandoned == connection)
                             wait.end();
                     });
    watcher.setFuture(future);
    Called<Result> called;
    called.closed = co_await wait.outcome() == CameraWait::Outcome::Closed;
    if (!called.closed && future.isFinished() && !future.isCanceled() && future.resultCount())
        called.result = future.result();
    co_return called;
}

} // namespace

QCoro::Task<> GphotoCameraDevice::initialize()
{
    if (m_initialized)
        co_return;
    dropWorker(); // a connection lost before: a new one
    ++m_connection;
    m_worker = std::make_unique<GphotoWorker>([this] {
        QMetaObject::invokeMethod(this, &GphotoCameraDevice::showNews, Qt::QueuedConnection);
    });
    m_watchdog.start();
    // Named, not a temporary of the co_await: GCC 12 destroys those twice.
    std::function<GphotoAnswer(GphotoSession &, const std::atomic_bool &)> open =
        [model = m_options.model](GphotoSession &session, const std::atomic_bool &) {
            return session.open(model);
        };
    const auto opened =
        co_await runOnWorker(this, *m_worker, m_connection, m_options.openBound, std::move(open));
    if (opened.closed)
        throw CameraError(closedError,
                          QStringLiteral("The camera was closed while it was opening."));
    if (!opened.result)
        throw CameraError(GP_ERROR_TIMEOUT, m_loss);
    if (!opened.result->ok()) {
        dropWorker();
        throw CameraError(
            opened.result->code,
            QStringLiteral("The camera could not be opened: %1").arg(opened.result->describe()));
    }
    m_initialized = true;
    emit initializedChanged();
    if (std::exchange(m_liveViewEnded, false))
        emit hasPreviewChanged();
    updateLiveView();
    readState();
}

QCoro::Task<QString> GphotoCameraDevice::takePicture()
{
    if (!m_initialized || !m_worker)
        throw CameraError(GP_ERROR, QStringLiteral("The camera is not open."));
    const QString path = newPicturePath(m_pictureFolder);
    std::function<Picture(GphotoSession &, const std::atomic_bool &)> take =
        [path](GphotoSession &session, const std::atomic_bool &abandoned) {
            Picture picture;
            QString folder, name;
            QElapsedTimer clock;
            clock.start();
            // Written whole under a temporary name, then renamed, from libgphoto2's own copy;
            // none once the device has let go of this call, since it reported the picture as
            // failed.
            bool received = false;
            const auto write = [&](QByteArrayView photo) {
                received = true;
                if (abandoned)
                    return;
                if (!QDir().mkpath(QFileInfo(path).path()))
                    picture.writeFailure =
                        QStringLiteral("cannot create %1").arg(QFileInfo(path).path());
                else if (!replaceFile(path, photo, false, &picture.writeFailure) &&
                         picture.writeFailure.isEmpty())
                    picture.writeFailure = QStringLiteral("cannot write %1").arg(path);
                else if (abandoned)
                    QFile::remove(path);
            };
            picture.answer =
                session.captureAndDownload(&folder, &name, write, &picture.report.shutter);
            if (!picture.answer.ok() && !isConnectionFailure(picture.answer.code))
                picture.cardFull =
                    picture.answer.code == GP_ERROR_NO_MEMORY || session.cardIsFull();
            if (!picture.answer.ok() || abandoned)
                return picture;
            if (!received)
                picture.writeFailure = QStringLiteral("the camera gave no file's data");
            picture.report.download =
                std::chrono::milliseconds(clock.elapsed()) - picture.report.shutter;
            picture.report.cardPath = folder.endsWith(QLatin1Char('/'))
                                          ? folder + name
                                          : folder + QLatin1Char('/') + name;
            // Off the card, so that the kiosk never fills it; a picture left there costs
            // nothing now.
            if (const GphotoAnswer deleted = session.deleteFromCard(folder, name); !deleted.ok()) {
                picture.report.deleteFailure = deleted.describe();
                qCWarning(lcCamera).noquote() << "cannot delete" << picture.report.cardPath
                                              << "on the camera's card:" << deleted.describe();
            }
            return picture;
        };
    const auto taken = co_await runOnWorker(this, *m_worker, m_connection, m_options.captureBound,
                                            std::move(take));
    if (taken.closed) {
        QFile::remove(path);
        throw CameraError(closedError,
                          QStringLiteral("The camera was closed while it was taking the picture."));
    }
    if (!taken.result)
        throw CameraError(GP_ERROR_TIMEOUT, m_loss);
    const GphotoAnswer &answer = taken.result->answer;
    if (!answer.ok()) {
        if (isConnectionFailure(answer.code)) {
            const QString loss = QStringLiteral("The camera was lost: %1").arg(answer.describe());
            loseCamera(loss);
            throw CameraError(answer.code, loss);
        }
        if (taken.result->cardFull)
            throw CameraError(answer.code,
                              QStringLiteral("The camera's memory card is full. The kiosk deletes "
                                             "each picture from it once downloaded; free space on "
                                             "the card or put in another one."));
        throw CameraError(
            answer.code,
            QStringLiteral("The camera could not take the picture: %1").arg(answer.describe()));
    }
    if (!taken.result->writeFailure.isEmpty())
        throw CameraError(
            GP_ERROR,
            QStringLiteral("The picture could not be saved: %1").arg(taken.result->writeFailure));
    m_lastPicture = taken.result->report;
    emit readingsChanged();
    readState(); // the battery after the shutter, the card after the delete
    co_return path;
}

QCoro::Task<GphotoFacts> GphotoCameraDevice::readFacts(bool fetchFrame)
{
    if (!m_initialized || !m_worker)
        throw CameraError(GP_ERROR, QStringLiteral("The camera is not open."));
    std::function<GphotoFacts(GphotoSession &, const std::atomic_bool &)> read =
        [fetchFrame](GphotoSession &session, const std::atomic_bool &) {
            GphotoFacts facts{session.camera(), session.state(), std::nullopt};
            if (fetchFrame)
                facts.liveView = session.preview();
            return facts;
        };
    const auto answered =
        co_await runOnWorker(this, *m_worker, m_connection, m_options.openBound, std::move(read));
    if (answered.closed)
        throw CameraError(closedError,
                          QStringLiteral("The camera was closed while it was being read."));
    if (!answered.result)
        throw CameraError(GP_ERROR_TIMEOUT, m_loss);
    GphotoFacts facts = *answered.result;
    if (facts.liveView && isConnectionFailure(facts.liveView->code)) {
        const QString loss =
            QStringLiteral("The camera was lost: %1").arg(facts.liveView->describe());
        loseCamera(loss);
        throw CameraError(facts.liveView->code, loss);
    }
    if (facts.state != m_state) {
        m_state = facts.state;
        emit readingsChanged();
    }
    co_return facts;
}

CameraReadings GphotoCameraDevice::readings() const
{
    CameraReadings readings{.batteryPercent = m_state.batteryPercent,
                            .liveViewFps = m_liveViewFps,
                            .shutterToFileMs = std::nullopt};
    if (m_lastPicture)
        readings.shutterToFileMs = m_lastPicture->toFile().count();
    return readings;
}

void GphotoCameraDevice::readState()
{
    if (!m_worker)
        return;
    // Not waited for: a camera that does not answer in time is lost like any other.
    QFuture<GphotoState> reading = m_worker->run<GphotoState>(
        m_options.frameBound, [](GphotoSession &session, const auto &) { return session.state(); },
        GphotoWorker::Waiting::afterTheFrame);
    reading.then(this, [this, connection = m_connection](QFuture<GphotoState> read) {
        if (connection != m_connection || !m_initialized || read.isCanceled() ||
            read.resultCount() == 0)
            return;
        if (const GphotoState state = read.result(); state != m_state) {
            m_state = state;
            emit readingsChanged();
        }
    });
}

QCoro::Task<> GphotoCameraDevice::release()
{
    emit released();
    const QFuture<void> closed = m_worker ? m_worker->finished() : QFuture<void>();
    dropWorker();
    if (std::exchange(m_initialized, false))
        emit initializedChanged();
    if (!closed.isValid() || closed.isFinished())
        co_return;
    // The camera closes on the worker's thread; a camera that hangs is not waited for.
    CameraWait closing(this, m_options.closeBound);
    QFutureWatcher<void> watcher;
    connect(&watcher, &QFutureWatcherBase::finished, &closing, &CameraWait::end);
    watcher.setFuture(closed);
    co_await closing.outcome();
}

void GphotoCameraDevice::setPreviewSink(QVideoSink *sink)
{
    m_sink = sink;
    updateLiveView();
}

quint64 GphotoCameraDevice::framesReceived() const
{
    return m_framesReceived + (m_worker ? m_worker->framesReceived() : 0);
}

quint64 GphotoCameraDevice::framesDropped() const
{
    return m_framesDropped + (m_worker ? m_worker->framesDropped() : 0);
}

void GphotoCameraDevice::dropWorker()
{
    m_watchdog.stop();
    m_paceClock.invalidate();
    if (!m_worker)
        return;
    m_framesReceived += m_worker->framesReceived();
    m_framesDropped += m_worker->framesDropped();
    m_worker.reset();
}

void GphotoCameraDevice::loseCamera(const QString &description)
{
    if (!m_worker)
        return;
    qCWarning(lcCamera).noquote() << "camera lost:" << description;
    m_loss = description;
    dropWorker();
    const bool wasOpen = std::exchange(m_initialized, false);
    if (wasOpen) {
        emit initializedChanged();
        emit lost(description);
    }
    // From the event loop: a wait that ends may let go of this device.
    QTimer::singleShot(0, this,
                       [this, connection = m_connection] { emit callsAbandoned(connection); });
}

void GphotoCameraDevice::checkBounds()
{
    if (m_worker && m_worker->overdue())
        loseCamera(QStringLiteral("The camera did not answer in time."));
}

void GphotoCameraDevice::updateLiveView()
{
    m_paceClock.invalidate(); // a pause of the live view is no slow frame
    if (m_worker)
        m_worker->setLiveView(m_sink && m_initialized ? m_options.previewSize : QSize(),
                              m_options.frameBound);
}

void GphotoCameraDevice::showNews()
{
    if (!m_worker)
        return;
    GphotoWorker::LiveViewNews news = m_worker->takeNews();
    if (news.frame && m_sink && m_initialized) {
        m_sink->setVideoFrame(*news.frame);
        notePace();
    }
    if (!news.failure)
        return;
    const GphotoAnswer &failure = *news.failure;
    if (isConnectionFailure(failure.code)) {
        loseCamera(QStringLiteral("The camera's live view failed: %1").arg(failure.describe()));
        return;
    }
    if (failure.code == GP_ERROR_NOT_SUPPORTED)
        qCInfo(lcCamera) << "the camera has no live view";
    else
        qCWarning(lcCamera).noquote() << "the camera's live view ended:" << failure.describe();
    // Until the camera opens again: the preview may come from elsewhere meanwhile.
    m_liveViewEnded = true;
    emit hasPreviewChanged();
}

// The frames received a second, over a second or more: the camera's pace, not the sink's.
void GphotoCameraDevice::notePace()
{
    const quint64 received = framesReceived();
    if (!m_paceClock.isValid()) {
        m_paceClock.start();
        m_paceFrames = received;
        return;
    }
    const qint64 elapsed = m_paceClock.elapsed();
    if (elapsed < 1000)
        return;
    m_liveViewFps = std::round(double(received - m_paceFrames) * 10000.0 / double(elapsed)) / 10;
    m_paceClock.restart();
    m_paceFrames = received;
    emit readingsChanged();
}

GphotoCameraProvider::GphotoCameraProvider(GphotoCameraDevice::Options options)
    : m_options(std::move(options))
{
    useTheBuildsGphotoDrivers();
}

QCoro::Task<QList<CameraDescription>> GphotoCameraProvider::availableCameras() const
{
    // On a thread of its own, so that a USB bus that hangs cannot hold the kiosk; left to end
    // by itself past the bound. Nothing of the provider is used after the wait.
    auto listing = std::make_shared<QPromise<QList<GphotoCamera>>>();
    listing->start();
    QFutureWatcher<QList<GphotoCamera>> watcher;
    watcher.setFuture(listing->future());
    std::thread([listing] {
        listing->addResult(GphotoSession::autodetect());
        listing->finish();
    }).detach();
    if (!watcher.isFinished()) {
        // Named, not a temporary of the co_await: GCC 12 destroys those twice.
        auto ended = qCoro(&watcher, &QFutureWatcherBase::finished, listingBound);
        if (!co_await std::move(ended)) {
            qCWarning(lcCamera) << "the camera listing did not end in time";
            co_return QList<CameraDescription>();
        }
    }
    QList<CameraDescription> cameras;
    for (const GphotoCamera &camera : watcher.result())
        cameras.append({idPrefix + camera.model, camera.model, {}});
    co_return cameras;
}

std::unique_ptr<CameraDevice> GphotoCameraProvider::createDevice(const CameraDescription &camera,
                                                                 const QString &pictureFolder) const
{
    GphotoCameraDevice::Options options = m_options;
    options.model = camera.id.startsWith(idPrefix) ? camera.id.mid(idPrefix.size()) : camera.id;
    return std::make_unique<GphotoCameraDevice>(pictureFolder, options);
}
