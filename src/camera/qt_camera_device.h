#pragma once

#include "camera_device.h"

#include <QCamera>
#include <QHash>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>

// A real camera through Qt Multimedia, opened with its largest video format.
class QtCameraDevice : public CameraDevice
{
    Q_OBJECT

public:
    QtCameraDevice(const QCameraDevice &device, QString pictureFolder);
    ~QtCameraDevice() override;

    QCoro::Task<> initialize() override;
    bool isInitialized() const override { return m_initialized; }
    QSize previewSize() const override;
    QCoro::Task<QString> takePicture() override;
    QCoro::Task<> release() override;
    void setPreviewSink(QVideoSink *sink) override;

signals:
    // Opening ended: the camera became active or reported an error.
    void openingEnded();
    // A picture request was saved or failed.
    void captureEnded(int id);

private:
    QCameraDevice m_device;
    QString m_pictureFolder;
    QCamera m_camera;
    QMediaCaptureSession m_session;
    QImageCapture m_capture;
    struct Capture
    {
        QString file;
        QImageCapture::Error error;
        QString errorText;
    };
    QHash<int, Capture> m_captures; // ended requests, until takePicture collects them
    bool m_initialized = false;
};

class QtCameraProvider : public CameraProvider
{
public:
    QCoro::Task<QList<CameraDescription>> availableCameras() const override;
    // The webcams connected now, listed on the calling thread.
    static QList<CameraDescription> webcams();
    std::unique_ptr<CameraDevice> createDevice(const CameraDescription &camera,
                                               const QString &pictureFolder) const override;
};
