#include "simulated_camera_device.h"

#include "camera/camera_wait.h"
#include "camera/simulated_scene.h"
#include "platform/durable_file.h"
#include "platform/thread_priority.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QThreadPool>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtConcurrent>
#include <cmath>
#include <qcorofuture.h>

namespace {

constexpr int previewWidth = 640;
// The error code of a wait cut short by the device's release or destruction.
constexpr int closedError = 3;

// The simulator's own threads stand in for a camera's hardware, which takes no core of the PC:
// they run below the kiosk's threads, so what is measured with it is the kiosk. (Not at idle
// priority: a thread that waits for a free core while it holds the allocator's lock would
// stall the UI thread behind it.)
QThreadPool &simulatorThreads()
{
    static QThreadPool *const threads = [] {
        auto *pool = new QThreadPool; // lives for the whole run
        pool->setMaxThreadCount(2);
        return pool;
    }();
    return *threads;
}

template <typename Job> auto runInSimulator(Job job)
{
    return QtConcurrent::run(&simulatorThreads(), [job] {
        ThreadPriority::lowerThisThread();
        return job();
    });
}

// Lets the frame go on a simulator thread: handing tens of megabytes back to the system takes
// the UI thread milliseconds, right as the screen changes.
void freeInSimulator(std::shared_ptr<QImage> frame)
{
    if (!frame)
        return;
    auto last = std::make_shared<std::shared_ptr<QImage>>(std::move(frame));
    runInSimulator([last] { last->reset(); });
}

QByteArray encodeLikeACamera(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(92);
    return writer.write(image) ? bytes : QByteArray();
}

} // namespace

QCoro::Task<QList<CameraDescription>> SimulatedCameraProvider::availableCameras() const
{
    co_return QList<CameraDescription>{
        {QStringLiteral("simulated"), QStringLiteral("Simulated camera"), m_options.size}};
}

std::unique_ptr<CameraDevice>
SimulatedCameraProvider::createDevice(const CameraDescription &, const QString &pictureFolder) const
{
    return std::make_unique<SimulatedCameraDevice>(pictureFolder, m_options);
}

SimulatedCameraDevice::SimulatedCameraDevice(QString pictureFolder, Options options)
    : m_pictureFolder(std::move(pictureFolder)), m_options(options)
{
    m_previewTimer.setInterval(1000 / std::max(1, m_options.previewFramesPerSecond));
    connect(&m_previewTimer, &QTimer::timeout, this, &SimulatedCameraDevice::sendPreviewFrame);
    connect(&m_previewFrame, &QFutureWatcher<QVideoFrame>::finished, this,
            &SimulatedCameraDevice::showPreviewFrame);
}

SimulatedCameraDevice::~SimulatedCameraDevice()
{
    freeInSimulator(std::move(m_frame));
}

void SimulatedCameraDevice::paintScene(QImage &image, double seconds)
{
    SimulatedScene::paint(image, seconds);
}

QCoro::Task<> SimulatedCameraDevice::initialize()
{
    if (m_initialized)
        co_return;
    if (m_options.openDelay.count() > 0) {
        CameraWait opening(this);
        QTimer::singleShot(m_options.openDelay, &opening, &CameraWait::end);
        if (co_await opening.outcome() == CameraWait::Outcome::Closed)
            throw CameraError(closedError,
                              QStringLiteral("The camera was closed while it was opening."));
    }
    m_initialized = true;
    m_clock.start();
    m_previewTimer.start();
    emit initializedChanged();
}

void SimulatedCameraDevice::setPreviewSink(QVideoSink *sink)
{
    m_sink = sink;
}

void SimulatedCameraDevice::sendPreviewFrame()
{
    // One frame at a time: on a busy machine frames are dropped, as a real camera's are.
    if (!m_sink || !m_initialized || m_previewFrame.isRunning())
        return;
    const QSize size(previewWidth, previewWidth * m_options.size.height() / m_options.size.width());
    // Painted on a simulator thread, as a camera delivers its frames from a thread of its own:
    // the UI thread only hands the finished frame to the sink.
    m_previewFrame.setFuture(runInSimulator([size, at = m_clock.elapsed() / 1000.0] {
        // Format_RGB32's pixels, as BGRA8888 lays them out in memory.
        QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_BGRA8888));
        if (!frame.map(QVideoFrame::WriteOnly))
            return QVideoFrame();
        SimulatedScene::paint(frame.bits(0), frame.bytesPerLine(0), size, at);
        frame.unmap();
        return frame;
    }));
}

void SimulatedCameraDevice::showPreviewFrame()
{
    const QVideoFrame frame = m_previewFrame.result();
    if (m_sink && m_initialized && frame.isValid())
        m_sink->setVideoFrame(frame);
}

QCoro::Task<QString> SimulatedCameraDevice::takePicture()
{
    if (!m_initialized)
        throw CameraError(1, QStringLiteral("The camera is not open."));
    const double at = m_clock.elapsed() / 1000.0;
    const QSize size = m_options.size;
    const QString path =
        QDir(m_pictureFolder)
            .filePath(QStringLiteral("CAP_%1.jpg").arg(QDateTime::currentMSecsSinceEpoch()));
    CameraWait capture(this); // only notes a release or destruction meanwhile
    // The open device keeps its frame from picture to picture, as a camera keeps its buffers:
    // mapping and unmapping tens of megabytes a picture would hold the process's memory map
    // while the UI thread needs it. A picture still being made keeps its own.
    if (!m_frame || m_frame.use_count() > 1)
        m_frame = std::make_shared<QImage>(size, QImage::Format_RGB32);
    // Painting and encoding a full frame stay off the UI thread, as a camera's would.
    QFuture<QString> job = runInSimulator([frame = m_frame, at, path] {
        QImage &image = *frame;
        paintScene(image, at);
        const QByteArray jpeg = encodeLikeACamera(image);
        QString failure;
        if (jpeg.isEmpty())
            return QStringLiteral("cannot encode the picture");
        if (!QDir().mkpath(QFileInfo(path).path()) || !replaceFile(path, jpeg, false, &failure))
            return failure.isEmpty() ? QStringLiteral("cannot write %1").arg(path) : failure;
        return QString();
    });
    // The job needs nothing of the device and ends on its own: awaited even when the device
    // goes, so no picture appears after the error is reported.
    const QString error = co_await job;
    if (capture.isClosed()) {
        QFile::remove(path);
        throw CameraError(closedError,
                          QStringLiteral("The camera was closed while it was taking the picture."));
    }
    if (!error.isEmpty())
        throw CameraError(2, error);
    co_return path;
}

QCoro::Task<> SimulatedCameraDevice::release()
{
    m_previewTimer.stop();
    freeInSimulator(std::move(m_frame));
    emit released();
    if (m_initialized) {
        m_initialized = false;
        emit initializedChanged();
    }
    co_return;
}
