#pragma once

#include "camera_device.h"

// The real cameras as the configuration's camera key chooses them: "webcam" lists the webcams
// (Qt Multimedia), "dslr" the DSLR and mirrorless cameras (libgphoto2), "auto" the DSLRs when one
// is connected and else the webcams, and a model name that model alone. Each device is made by
// the provider that listed its camera. A build without libgphoto2 has webcams only.
class ChosenCameraProvider : public CameraProvider
{
public:
    explicit ChosenCameraProvider(QString choice);
    ~ChosenCameraProvider() override;

    QList<CameraDescription> availableCameras() const override;
    std::unique_ptr<CameraDevice> createDevice(const CameraDescription &camera,
                                               const QString &pictureFolder) const override;

private:
    QString m_choice;
    std::unique_ptr<CameraProvider> m_webcams;
    std::unique_ptr<CameraProvider> m_dslrs; // null without libgphoto2
};
