#pragma once

#include "camera_device.h"

// The real cameras as the configuration's camera key chooses them: "webcam" lists the webcams
// (Qt Multimedia), "dslr" the DSLR and mirrorless cameras (libgphoto2), "auto" the DSLRs when one
// is connected and else the webcams, and a model name that model alone. Each device is made by
// the provider that listed its camera; a DSLR's is paired with the webcams for its preview
// (HybridCameraDevice). A build without libgphoto2 has webcams only.
class ChosenCameraProvider : public CameraProvider
{
public:
    explicit ChosenCameraProvider(QString choice);
    // The same choice among the cameras of other providers (the tests' virtual DSLR and
    // simulated webcam); `dslrs` may be null.
    ChosenCameraProvider(QString choice, std::shared_ptr<const CameraProvider> webcams,
                         std::shared_ptr<const CameraProvider> dslrs);
    ~ChosenCameraProvider() override;

    QCoro::Task<QList<CameraDescription>> availableCameras() const override;
    std::unique_ptr<CameraDevice> createDevice(const CameraDescription &camera,
                                               const QString &pictureFolder) const override;

private:
    QString m_choice;
    // Shared with the listings under way, which may outlive the provider.
    std::shared_ptr<const CameraProvider> m_webcams;
    std::shared_ptr<const CameraProvider> m_dslrs; // null without libgphoto2
};
