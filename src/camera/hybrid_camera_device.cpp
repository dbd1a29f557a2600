/*
 * Takes pictures with one device and shows a preview from either that device or a webcam. The
 * photo device's hasPreviewChanged signal drives the switch: it drops the webcam or starts
 * openWebcam() as a detached coroutine. m_preview holds the webcam in use, and emptying it is also
 * how a running openWebcam() learns that its webcam is no longer wanted. Since the object can
 * change or be destroyed during each wait, that coroutine checks its state again after every one.
 */
#include "hybrid_camera_device.h"

#include "app/detached_task.h"
#include "utility/log_categories.h"

#include <QTimer>
#include <QVideoSink>

HybridCameraDevice::HybridCameraDevice(std::unique_ptr<CameraDevice> photos,
                                       std::shared_ptr<const CameraProvider> webcams,
                                       QString pictureFolder)
    : m_photos(std::move(photos)), m_webcams(std::move(webcams)),
      m_pictureFolder(std::move(pictureFolder))
{
    connect(m_photos.get(), &CameraDevice::initializedChanged, this,
            &CameraDevice::initializedChanged);
    connect(m_photos.get(), &CameraDevice::lost, this, &CameraDevice::lost);
    connect(m_photos.get(), &CameraDevice::readingsChanged, this, &CameraDevice::readingsChanged);
    connect(m_photos.get(), &CameraDevice::hasPreviewChanged, this, [this] {
        if (m_photos->hasPreview()) {
            // Its own live view again: the webcam is no longer needed.
            m_webcamTried = false;
            dropWebcam();
            m_photos->setPreviewSink(m_sink);
        } else {
            // The photo device lets go of the sink here; the webcam gets it once it is open, and
            // hasPreviewChanged is then emitted a second time.
            m_photos->setPreviewSink(nullptr);
            runDetached(openWebcam());
        }
        emit hasPreviewChanged();
    });
}

// The webcam goes with its own release; the photo device is the screen's to release.
HybridCameraDevice::~HybridCameraDevice()
{
    dropWebcam();
}

QCoro::Task<> HybridCameraDevice::initialize()
{
    m_released = false;
    co_await m_photos->initialize();
}

QCoro::Task<QString> HybridCameraDevice::takePicture()
{
    co_return co_await m_photos->takePicture();
}

QCoro::Task<> HybridCameraDevice::release()
{
    // Set before anything else so that an openWebcam() still waiting for the listing stops when it
    // resumes.
    m_released = true;
    dropWebcam();
    emit released();
    co_await m_photos->release();
}

void HybridCameraDevice::setPreviewSink(QVideoSink *sink)
{
    // Remembered even if no device can use it yet, because openWebcam() passes it on later.
    m_sink = sink;
    if (m_preview)
        m_preview->setPreviewSink(sink);
    else if (m_photos->hasPreview())
        m_photos->setPreviewSink(sink);
}

bool HybridCameraDevice::hasPreview() const
{
    // A webcam that is still opening doesn't count as a preview.
    return m_photos->hasPreview() || (m_preview && m_preview->isInitialized());
}

QCoro::Task<> HybridCameraDevice::openWebcam()
{
    if (m_webcamTried || m_released)
        co_return;
    // Set before the first wait, so a repeated signal can't start a second listing. It also limits
    // the webcam to one attempt until the photo device has its own preview again.
    m_webcamTried = true;
    // Turns null if this object is destroyed during a wait, so it is tested before any member is
    // touched.
    QPointer<HybridCameraDevice> self(this);
    const std::shared_ptr<const CameraProvider> webcams = m_webcams;
    // Named, not a temporary of the co_await: GCC 12 destroys those twice.
    QCoro::Task<QList<CameraDescription>> listing = webcams->availableCameras();
    const QList<CameraDescription> listed = co_await std::move(listing);
    if (!self || m_released || m_photos->hasPreview() || m_preview)
        co_return;
    if (listed.isEmpty()) {
        qCInfo(lcCamera) << "no webcam for the preview: none is shown";
        co_return;
    }
    m_preview = webcams->createDevice(listed.constLast(), m_pictureFolder);
    // Later steps compare this pointer with m_preview to tell whether the webcam they began with
    // is still the current one.
    CameraDevice *webcam = m_preview.get();
    connect(webcam, &CameraDevice::lost, this, [this, webcam](const QString &description) {
        if (m_preview.get() != webcam)
            return;
        qCWarning(lcCamera).noquote() << "the preview's webcam was lost:" << description;
        // From the event loop: the webcam reports its loss from inside its own signal.
        QTimer::singleShot(0, this, [this, webcam] {
            if (m_preview.get() == webcam) {
                dropWebcam();
                emit hasPreviewChanged();
            }
        });
    });
    try {
        co_await webcam->initialize();
    } catch (const CameraError &error) {
        if (self && m_preview.get() == webcam) {
            qCWarning(lcCamera).noquote()
                << "the preview's webcam did not open:" << error.description();
            dropWebcam();
        }
        co_return;
    }
    // The webcam may have been dropped while it opened, by release() or by the photo device's
    // returning live view.
    if (!self || m_preview.get() != webcam)
        co_return;
    qCInfo(lcCamera).noquote() << "the preview comes from the webcam" << listed.constLast().name;
    webcam->setPreviewSink(m_sink);
    emit hasPreviewChanged();
}

void HybridCameraDevice::dropWebcam()
{
    // The move empties m_preview at once, while the detached task owns the webcam until its
    // release is done. A second call finds nothing to drop.
    if (m_preview)
        runDetached(releaseDevice(std::move(m_preview)));
}
