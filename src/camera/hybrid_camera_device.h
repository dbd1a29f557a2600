#pragma once

#include "camera_device.h"

#include <QPointer>
#include <memory>

// A DSLR paired with a webcam for framing, the common hybrid booth: the pictures always come from
// the photo device, the preview from its own live view while it has one. Once it says it has
// none (a camera without live view, or whose live view failed), the last webcam listed opens for
// the preview; without a webcam there is no preview at all (hasPreview is false) and the capture
// screen counts down over the event's picture. A webcam that fails only takes the preview away.
class HybridCameraDevice : public CameraDevice
{
    Q_OBJECT

public:
    HybridCameraDevice(std::unique_ptr<CameraDevice> photos,
                       std::shared_ptr<const CameraProvider> webcams, QString pictureFolder);
    ~HybridCameraDevice() override;

    QCoro::Task<> initialize() override;
    bool isInitialized() const override { return m_photos->isInitialized(); }
    QSize previewSize() const override { return m_photos->previewSize(); }
    QCoro::Task<QString> takePicture() override;
    QCoro::Task<> release() override;
    void setPreviewSink(QVideoSink *sink) override;
    bool hasPreview() const override;
    // The photo device's: the webcam only frames.
    CameraReadings readings() const override { return m_photos->readings(); }

    // The device that takes the pictures.
    CameraDevice *photoDevice() const { return m_photos.get(); }

    // The webcam showing the preview now; null while the photo device shows its own.
    CameraDevice *previewDevice() const { return m_preview.get(); }

private:
    QCoro::Task<> openWebcam();
    void dropWebcam();

    std::unique_ptr<CameraDevice> m_photos;
    std::shared_ptr<const CameraProvider> m_webcams;
    QString m_pictureFolder;
    std::unique_ptr<CameraDevice> m_preview; // the webcam, once the photo device has no preview
    QPointer<QVideoSink> m_sink;
    bool m_webcamTried = false; // since the photo device lost its preview
    bool m_released = false;
};
