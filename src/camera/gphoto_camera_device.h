#pragma once

#include "camera_device.h"
#include "gphoto_session.h"

#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

class GphotoWorker;

// A DSLR or mirrorless camera through libgphoto2: the first camera connected, or the model
// named. Every libgphoto2 call runs on the device's own thread (GphotoWorker) and is bounded: a
// call past its bound, or an I/O error (the camera unplugged, switched off), loses the camera
// for good and reports `lost`; initialize() opens it again on a new connection. Pictures are
// taken, downloaded whole into the picture folder and deleted from the camera's card, so the
// kiosk never fills it. While a preview sink is set the camera's live view runs and its newest
// frame is shown; a camera without live view shows no preview.
class GphotoCameraDevice : public CameraDevice
{
    Q_OBJECT

public:
    struct Options
    {
        QString model; // empty: the first camera found
        std::chrono::milliseconds openBound{10000};
        std::chrono::milliseconds captureBound{10000}; // shutter, download and the card's delete
        std::chrono::milliseconds frameBound{3000};    // one live-view frame
        std::chrono::milliseconds closeBound{2000};    // release() waits this long at most
        // The live-view frames are fitted into this size; also the preview size told before the
        // first frame (a DSLR's 3:2).
        QSize previewSize{1200, 800};
    };

    GphotoCameraDevice(QString pictureFolder, Options options);
    ~GphotoCameraDevice() override;

    QCoro::Task<> initialize() override;
    bool isInitialized() const override { return m_initialized; }
    QSize previewSize() const override { return m_initialized ? m_options.previewSize : QSize(); }
    QCoro::Task<QString> takePicture() override;
    QCoro::Task<> release() override;
    void setPreviewSink(QVideoSink *sink) override;

    // The live view's frames since the device opened: fetched from the camera, and those
    // replaced by a newer one before they were shown.
    quint64 framesReceived() const;
    quint64 framesDropped() const;

signals:
    // The calls of connection `connection` were let go of (the camera was lost): their waits
    // end.
    void callsAbandoned(int connection);

private:
    struct Picture;
    void dropWorker();
    void loseCamera(const QString &description);
    void checkBounds();
    void updateLiveView();
    void showNews();

    QString m_pictureFolder;
    Options m_options;
    std::unique_ptr<GphotoWorker> m_worker;
    int m_connection = 0; // counts the workers, so that a late word of a lost one ends no wait
                          // of the next
    bool m_initialized = false;
    QString m_loss; // why the camera was lost
    QPointer<QVideoSink> m_sink;
    QTimer m_watchdog;
    quint64 m_framesReceived = 0; // of the connections before this one
    quint64 m_framesDropped = 0;
};

// The cameras libgphoto2 finds, each named by its model (the id: idPrefix and the model); the
// listing is bounded too. The first provider points libgphoto2 at the drivers of the build's own
// libgphoto2, the program folder's on Windows (useTheBuildsGphotoDrivers).
class GphotoCameraProvider : public CameraProvider
{
public:
    static constexpr QLatin1String idPrefix{"gphoto2:"};

    explicit GphotoCameraProvider(GphotoCameraDevice::Options options = {});
    QList<CameraDescription> availableCameras() const override;
    std::unique_ptr<CameraDevice> createDevice(const CameraDescription &camera,
                                               const QString &pictureFolder) const override;

private:
    GphotoCameraDevice::Options m_options;
};
