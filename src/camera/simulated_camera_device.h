#pragma once

#include "camera_device.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>
#include <QVideoFrame>
#include <chrono>
#include <memory>

class QImage;

// A camera without hardware, for the demo and the tests: an animated scene (drifting lights and
// a guest who sways and waves), previewed through a QVideoSink and captured as JPEG files like a
// camera's (4:2:0, quality 92).
class SimulatedCameraDevice : public CameraDevice
{
    Q_OBJECT

public:
    struct Options
    {
        QSize size{1920, 1080};
        std::chrono::milliseconds openDelay{150};
        int previewFramesPerSecond = 25;
    };

    SimulatedCameraDevice(QString pictureFolder, Options options);
    ~SimulatedCameraDevice() override;

    QCoro::Task<> initialize() override;
    bool isInitialized() const override { return m_initialized; }
    QSize previewSize() const override { return m_initialized ? m_options.size : QSize(); }
    QCoro::Task<QString> takePicture() override;
    QCoro::Task<> release() override;
    void setPreviewSink(QVideoSink *sink) override;

    // The scene at `seconds` into the animation, painted over the whole of a 32-bit image (see
    // SimulatedScene).
    static void paintScene(QImage &image, double seconds);

private:
    void sendPreviewFrame();
    void showPreviewFrame();

    QString m_pictureFolder;
    Options m_options;
    bool m_initialized = false;
    QPointer<QVideoSink> m_sink;
    QTimer m_previewTimer;
    QFutureWatcher<QVideoFrame> m_previewFrame; // the frame being painted
    std::shared_ptr<QImage> m_frame;            // the full-size picture, kept while open
    QElapsedTimer m_clock;
};

class SimulatedCameraProvider : public CameraProvider
{
public:
    explicit SimulatedCameraProvider(SimulatedCameraDevice::Options options = {})
        : m_options(options)
    {}
    QCoro::Task<QList<CameraDescription>> availableCameras() const override;
    std::unique_ptr<CameraDevice> createDevice(const CameraDescription &camera,
                                               const QString &pictureFolder) const override;

private:
    SimulatedCameraDevice::Options m_options;
};
