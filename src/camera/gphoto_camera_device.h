#pragma once

#include "camera_device.h"
#include "gphoto_session.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class GphotoWorker;

// What an open camera tells of itself: the operator's doctor shows it.
struct GphotoFacts
{
    GphotoCamera camera; // its model and port
    GphotoState state;
    // One live-view frame fetched, when asked for: a JPEG, or why there is none.
    std::optional<GphotoAnswer> liveView;
};

// How the last picture went: its times, and what became of it on the camera's card.
struct GphotoPictureReport
{
    std::chrono::milliseconds shutter{0};  // the capture, until the camera named its file
    std::chrono::milliseconds download{0}; // from then until the file was written whole
    std::chrono::milliseconds toFile() const { return shutter + download; }
    QString cardPath;      // the picture's folder and name on the card
    QString deleteFailure; // why it is still on the card; empty when it was deleted
};

// A DSLR or mirrorless camera through libgphoto2: the first camera connected, or the model
// named. Every libgphoto2 call runs on the device's own thread (GphotoWorker) and is bounded: a
// call past its bound, or an I/O error (the camera unplugged, switched off), loses the camera
// for good and reports `lost`; initialize() opens it again on a new connection. Pictures are
// taken, downloaded whole into the picture folder and deleted from the camera's card, so the
// kiosk never fills it. While a preview sink is set the camera's live view runs and its newest
// frame is shown; a camera without live view, or whose live view fails, says it has no preview
// (hasPreview) until it opens again.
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
    bool hasPreview() const override { return !m_liveViewEnded; }

    // The live view's frames since the device opened: fetched from the camera, and those
    // replaced by a newer one before they were shown.
    quint64 framesReceived() const;
    quint64 framesDropped() const;

    // The battery, the last picture's shutter-to-file time and the live view's pace. The battery
    // and the cards are read when the camera opens and after each picture.
    CameraReadings readings() const override;
    const GphotoState &state() const { return m_state; }
    const std::optional<GphotoPictureReport> &lastPicture() const { return m_lastPicture; }
    // Reads what the open camera reports of itself (bounded like the opening), with one
    // live-view frame when `fetchFrame`. Throws CameraError when it is not open or is lost.
    QCoro::Task<GphotoFacts> readFacts(bool fetchFrame);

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
    void notePace();
    void readState();

    QString m_pictureFolder;
    Options m_options;
    std::unique_ptr<GphotoWorker> m_worker;
    int m_connection = 0; // counts the workers, so that a late word of a lost one ends no wait
                          // of the next
    bool m_initialized = false;
    bool m_liveViewEnded = false; // on this connection, by a failure that leaves the camera open
    QString m_loss;               // why the camera was lost
    QPointer<QVideoSink> m_sink;
    QTimer m_watchdog;
    quint64 m_framesReceived = 0; // of the connections before this one
    quint64 m_framesDropped = 0;
    GphotoState m_state;
    std::optional<GphotoPictureReport> m_lastPicture;
    QElapsedTimer m_paceClock; // since m_paceFrames were received; invalid while no frame came
    quint64 m_paceFrames = 0;
    std::optional<double> m_liveViewFps;
};

// The cameras libgphoto2 finds, each named by its model (the id: idPrefix and the model); the
// listing is bounded too. The first provider points libgphoto2 at the drivers of the build's own
// libgphoto2, the program folder's on Windows (useTheBuildsGphotoDrivers).
class GphotoCameraProvider : public CameraProvider
{
public:
    static constexpr QLatin1String idPrefix{"gphoto2:"};

    explicit GphotoCameraProvider(GphotoCameraDevice::Options options = {});
    QCoro::Task<QList<CameraDescription>> availableCameras() const override;
    std::unique_ptr<CameraDevice> createDevice(const CameraDescription &camera,
                                               const QString &pictureFolder) const override;

private:
    GphotoCameraDevice::Options m_options;
};
