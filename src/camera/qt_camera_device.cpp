/*
 * Runs one Qt camera for preview and still pictures. Qt reports through signals, which the
 * constructor turns into openingEnded and captureEnded; initialize() and takePicture() are
 * coroutines that wait for these with a time limit. Capture results pass through m_captures, keyed
 * by Qt's capture id. m_initialized separates a camera that is open from one that is opening or
 * closing, and so decides whether a stop or an error is reported as a loss.
 */
#include "qt_camera_device.h"

#include "camera_wait.h"

#include <QCameraFormat>
#include <QDateTime>
#include <QDir>
#include <utility>

namespace {

constexpr auto openTimeout = std::chrono::seconds(15);
constexpr auto captureTimeout = std::chrono::seconds(15);

// The largest resolution, then the highest frame rate.
QCameraFormat largestFormat(const QCameraDevice &device)
{
    QCameraFormat best;
    for (const QCameraFormat &format : device.videoFormats()) {
        const auto area = [](const QCameraFormat &f) {
            return qint64(f.resolution().width()) * f.resolution().height();
        };
        // 1920x1080 has 2073600 pixels and beats 1280x720 with 921600, whatever their frame rates.
        // Between two formats of 1920x1080, 60 frames a second beats 30.
        if (best.isNull() || area(format) > area(best) ||
            (area(format) == area(best) && format.maxFrameRate() > best.maxFrameRate()))
            best = format;
    }
    // Null if the device lists no formats; initialize() then leaves the camera's format alone.
    return best;
}

} // namespace

QCoro::Task<QList<CameraDescription>> QtCameraProvider::availableCameras() const
{
    co_return webcams();
}

QList<CameraDescription> QtCameraProvider::webcams()
{
    // On the calling thread: QMediaDevices answers on the thread it lives on. Qt's listing
    // returns at once (it keeps its list up to date by itself).
    QList<CameraDescription> cameras;
    for (const QCameraDevice &device : QMediaDevices::videoInputs())
        cameras.append({QString::fromUtf8(device.id()), device.description(),
                        largestFormat(device).resolution()});
    return cameras;
}

std::unique_ptr<CameraDevice> QtCameraProvider::createDevice(const CameraDescription &camera,
                                                             const QString &pictureFolder) const
{
    // A description carries only the id, so the device itself is looked up again.
    for (const QCameraDevice &device : QMediaDevices::videoInputs())
        if (QString::fromUtf8(device.id()) == camera.id)
            return std::make_unique<QtCameraDevice>(device, pictureFolder);
    // A camera gone since the listing still gets a device object, a null one, and initialize()
    // reports it with a CameraError.
    return std::make_unique<QtCameraDevice>(QCameraDevice(), pictureFolder);
}

QtCameraDevice::QtCameraDevice(const QCameraDevice &device, QString pictureFolder)
    : m_device(device), m_pictureFolder(std::move(pictureFolder)), m_camera(device)
{
    m_session.setCamera(&m_camera);
    m_session.setImageCapture(&m_capture);
    connect(&m_camera, &QCamera::activeChanged, this, [this](bool active) {
        if (active)
            emit openingEnded();
        else if (m_initialized) // not our release(): it closes the device first
            emit lost(QStringLiteral("The camera stopped."));
    });
    // An error ends the wait for opening as well; initialize() then reads the error from the
    // camera.
    connect(&m_camera, &QCamera::errorOccurred, this, &QtCameraDevice::openingEnded);
    // Before m_initialized is set, an error belongs to initialize(), which throws it, so it isn't
    // also reported as a loss.
    connect(&m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString &text) {
        if (m_initialized)
            emit lost(text);
    });
    connect(&m_capture, &QImageCapture::imageSaved, this, [this](int id, const QString &file) {
        // Stored before the signal, because whoever waits for captureEnded looks the result up by
        // this id.
        m_captures.insert(id, {file, QImageCapture::NoError, {}});
        emit captureEnded(id);
    });
    connect(&m_capture, &QImageCapture::errorOccurred, this,
            [this](int id, QImageCapture::Error error, const QString &text) {
                m_captures.insert(id, {{}, error, text});
                emit captureEnded(id);
            });
}

QtCameraDevice::~QtCameraDevice()
{
    m_initialized = false; // stopping here is no loss to report
    m_camera.stop();
    // The members go before the base: nothing they report may reach this object any more.
    m_camera.disconnect(this);
    m_capture.disconnect(this);
}

QSize QtCameraDevice::previewSize() const
{
    // An empty size until the camera is open.
    return m_initialized ? m_camera.cameraFormat().resolution() : QSize();
}

void QtCameraDevice::setPreviewSink(QVideoSink *sink)
{
    m_session.setVideoSink(sink);
}

QCoro::Task<> QtCameraDevice::initialize()
{
    if (m_initialized)
        co_return;
    if (m_device.isNull())
        throw CameraError(QCamera::CameraError, QStringLiteral("The camera is not available."));
    if (const QCameraFormat format = largestFormat(m_device); !format.isNull())
        m_camera.setCameraFormat(format);
    m_camera.start();
    // start() may already have succeeded or failed by the time it returns. Its signal has then
    // passed, and waiting for it would only run into the timeout.
    if (!m_camera.isActive() && m_camera.error() == QCamera::NoError) {
        CameraWait opening(this, openTimeout);
        connect(this, &QtCameraDevice::openingEnded, &opening, &CameraWait::end);
        // Only closing is handled here. After a timeout or an ended wait, the camera's own state
        // decides below: its error first, then whether it is active.
        if (co_await opening.outcome() == CameraWait::Outcome::Closed)
            throw CameraError(QCamera::CameraError,
                              QStringLiteral("The camera was closed while it was opening."));
    }
    if (m_camera.error() != QCamera::NoError)
        throw CameraError(m_camera.error(), m_camera.errorString());
    if (!m_camera.isActive())
        throw CameraError(QCamera::CameraError, QStringLiteral("The camera did not open in time."));
    // From here on, a stop or an error counts as a lost camera.
    m_initialized = true;
    emit initializedChanged();
}

QCoro::Task<QString> QtCameraDevice::takePicture()
{
    if (!m_initialized)
        throw CameraError(QImageCapture::NotReadyError, QStringLiteral("The camera is not open."));
    QDir().mkpath(m_pictureFolder);
    const QString path =
        QDir(m_pictureFolder)
            .filePath(QStringLiteral("CAP_%1.jpg").arg(QDateTime::currentMSecsSinceEpoch()));
    const int id = m_capture.captureToFile(path);
    // A negative id means that the capture was not accepted, so no result is waited for.
    if (id < 0)
        throw CameraError(m_capture.error(), m_capture.errorString());
    // The result may have arrived while captureToFile() ran; it is then in the map already, and no
    // signal is left to wait for.
    if (!m_captures.contains(id)) {
        CameraWait delivery(this, captureTimeout);
        // Results of other captures are ignored: if capture 4 timed out and its file arrives
        // during capture 5, the wait for 5 goes on. The connection ends with the wait object,
        // which the lambda refers to.
        connect(this, &QtCameraDevice::captureEnded, &delivery, [&delivery, id](int ended) {
            if (ended == id)
                delivery.end();
        });
        switch (co_await delivery.outcome()) {
        case CameraWait::Outcome::Closed:
            throw CameraError(
                QImageCapture::NotReadyError,
                QStringLiteral("The camera was closed while it was taking the picture."));
        case CameraWait::Outcome::TimedOut:
            throw CameraError(QImageCapture::ResourceError,
                              QStringLiteral("The camera did not deliver the picture in time."));
        case CameraWait::Outcome::Ended:
            break;
        }
    }
    // Taken out rather than read, so the map doesn't grow with each picture.
    const Capture capture = m_captures.take(id);
    if (capture.error != QImageCapture::NoError)
        throw CameraError(capture.error, capture.errorText);
    co_return capture.file;
}

QCoro::Task<> QtCameraDevice::release()
{
    // Also while it is still opening: the camera stops and the opening wait ends.
    const bool wasOpen = std::exchange(m_initialized, false);
    // m_initialized is already false here, so the stop isn't reported as a loss by the
    // activeChanged handler.
    m_camera.stop();
    emit released();
    // A camera that was only opening never announced itself as initialized, so there is no change
    // to announce.
    if (wasOpen)
        emit initializedChanged();
    co_return;
}
