#pragma once

#include "camera/camera_device.h"

#include <QFuture>
#include <QPromise>
#include <memory>
#include <qcorofuture.h>

// Another provider's cameras, whose listing ends only when the test lets it (release()), as
// libgphoto2's does on a USB bus that hangs; the screen waiting for it meanwhile must go on
// without it, and may go away. Counts the listings begun.
class HeldCameraListing : public CameraProvider
{
public:
    explicit HeldCameraListing(std::unique_ptr<CameraProvider> cameras)
        : m_cameras(std::move(cameras))
    {
        m_gate->start();
    }
    ~HeldCameraListing() override { release(); }

    QCoro::Task<QList<CameraDescription>> availableCameras() const override
    {
        ++*m_listings;
        return heldListing(m_gate->future(), m_cameras);
    }
    std::unique_ptr<CameraDevice> createDevice(const CameraDescription &camera,
                                               const QString &pictureFolder) const override
    {
        ++*m_devices;
        return m_cameras->createDevice(camera, pictureFolder);
    }

    void release()
    {
        if (!m_gate->future().isFinished())
            m_gate->finish();
    }
    int listings() const { return *m_listings; }
    int devices() const { return *m_devices; }

private:
    static QCoro::Task<QList<CameraDescription>>
    heldListing(QFuture<void> gate, std::shared_ptr<const CameraProvider> cameras)
    {
        co_await gate;
        QCoro::Task<QList<CameraDescription>> listing = cameras->availableCameras();
        QList<CameraDescription> listed = co_await std::move(listing);
        co_return listed;
    }

    std::shared_ptr<const CameraProvider> m_cameras;
    std::shared_ptr<QPromise<void>> m_gate = std::make_shared<QPromise<void>>();
    std::shared_ptr<int> m_listings = std::make_shared<int>(0);
    std::shared_ptr<int> m_devices = std::make_shared<int>(0);
};
