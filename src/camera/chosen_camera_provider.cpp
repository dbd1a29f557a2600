#include "chosen_camera_provider.h"

#include "camera/qt_camera_device.h"
#ifdef FENNIC_HAS_GPHOTO2
#include "camera/gphoto_camera_device.h"
#endif

ChosenCameraProvider::ChosenCameraProvider(QString choice)
    : m_choice(std::move(choice)), m_webcams(std::make_unique<QtCameraProvider>())
{
#ifdef FENNIC_HAS_GPHOTO2
    if (m_choice != QLatin1String("webcam"))
        m_dslrs = std::make_unique<GphotoCameraProvider>();
#endif
}

ChosenCameraProvider::~ChosenCameraProvider() = default;

QList<CameraDescription> ChosenCameraProvider::availableCameras() const
{
    if (m_choice == QLatin1String("webcam"))
        return m_webcams->availableCameras();
    QList<CameraDescription> dslrs =
        m_dslrs ? m_dslrs->availableCameras() : QList<CameraDescription>();
    if (m_choice == QLatin1String("auto"))
        return dslrs.isEmpty() ? m_webcams->availableCameras() : dslrs;
    if (m_choice == QLatin1String("dslr"))
        return dslrs;
    dslrs.removeIf([this](const CameraDescription &camera) { return camera.name != m_choice; });
    return dslrs;
}

std::unique_ptr<CameraDevice> ChosenCameraProvider::createDevice(const CameraDescription &camera,
                                                                 const QString &pictureFolder) const
{
#ifdef FENNIC_HAS_GPHOTO2
    if (m_dslrs && camera.id.startsWith(GphotoCameraProvider::idPrefix))
        return m_dslrs->createDevice(camera, pictureFolder);
#endif
    return m_webcams->createDevice(camera, pictureFolder);
}
