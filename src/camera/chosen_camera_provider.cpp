/*
 * Turns the configured camera choice into a listing and a device, drawing on a webcam provider and
 * an optional DSLR provider. The listing decides which cameras are offered; createDevice then goes
 * by the id of the camera it is given, not by the choice. Both providers are shared, so a listing
 * under way keeps them alive by itself.
 */
#include "chosen_camera_provider.h"

#include "camera/hybrid_camera_device.h"
#include "camera/qt_camera_device.h"
#ifdef FENNIC_HAS_GPHOTO2
#include "camera/gphoto_camera_device.h"
#endif

namespace {

bool isWebcamChoice(const QString &choice)
{
    return choice == QLatin1String("webcam");
}

// Null means that no DSLR is looked for: the choice is "webcam", or the build has no libgphoto2.
std::shared_ptr<const CameraProvider> realDslrs(const QString &choice)
{
#ifdef FENNIC_HAS_GPHOTO2
    if (!isWebcamChoice(choice))
        return std::make_shared<GphotoCameraProvider>();
#endif
    Q_UNUSED(choice);
    return nullptr;
}

// A coroutine of its own, not a member's: it holds what it uses, whether the provider lives on
// or not. (Each listing named, not a temporary of the co_await: GCC 12 destroys those twice.)
QCoro::Task<QList<CameraDescription>> listChosen(QString choice,
                                                 std::shared_ptr<const CameraProvider> webcams,
                                                 std::shared_ptr<const CameraProvider> dslrs)
{
    QList<CameraDescription> found;
    if (dslrs) {
        QCoro::Task<QList<CameraDescription>> listing = dslrs->availableCameras();
        found = co_await std::move(listing);
    }
    // With "auto", one DSLR found means no webcam is listed; with none found the webcams take its
    // place. "dslr" has no such fallback and can give an empty list.
    if (isWebcamChoice(choice) || (choice == QLatin1String("auto") && found.isEmpty())) {
        QCoro::Task<QList<CameraDescription>> listing = webcams->availableCameras();
        found = co_await std::move(listing);
        co_return found;
    }
    // Any other choice is a DSLR's exact name, case included; cameras sharing that name all stay.
    if (choice != QLatin1String("auto") && choice != QLatin1String("dslr"))
        found.removeIf(
            [&choice](const CameraDescription &camera) { return camera.name != choice; });
    co_return found;
}

} // namespace

ChosenCameraProvider::ChosenCameraProvider(QString choice)
    : ChosenCameraProvider(choice, std::make_shared<QtCameraProvider>(), realDslrs(choice))
{}

// The test reads m_choice because choice has been moved from by then, so m_choice must stay
// declared before m_dslrs.
ChosenCameraProvider::ChosenCameraProvider(QString choice,
                                           std::shared_ptr<const CameraProvider> webcams,
                                           std::shared_ptr<const CameraProvider> dslrs)
    : m_choice(std::move(choice)), m_webcams(std::move(webcams)),
      m_dslrs(isWebcamChoice(m_choice) ? nullptr : std::move(dslrs))
{}

ChosenCameraProvider::~ChosenCameraProvider() = default;

QCoro::Task<QList<CameraDescription>> ChosenCameraProvider::availableCameras() const
{
    return listChosen(m_choice, m_webcams, m_dslrs);
}

std::unique_ptr<CameraDevice> ChosenCameraProvider::createDevice(const CameraDescription &camera,
                                                                 const QString &pictureFolder) const
{
#ifdef FENNIC_HAS_GPHOTO2
    // The hybrid device also gets the webcam provider, beside the DSLR's own device.
    if (m_dslrs && camera.id.startsWith(GphotoCameraProvider::idPrefix))
        return std::make_unique<HybridCameraDevice>(m_dslrs->createDevice(camera, pictureFolder),
                                                    m_webcams, pictureFolder);
#endif
    return m_webcams->createDevice(camera, pictureFolder);
}
