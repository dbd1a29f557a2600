#pragma once

#include "camera/camera_device.h"

#include <optional>

// A device with no camera behind it: it opens at once (or fails as the given error says), takes
// no pictures and reports its release, so only the caller's handling of it shows.
class IdleCameraDevice : public CameraDevice
{
public:
    explicit IdleCameraDevice(std::optional<CameraError> openFailure = std::nullopt)
        : m_openFailure(std::move(openFailure))
    {}

    QCoro::Task<> initialize() override
    {
        if (m_openFailure)
            throw *m_openFailure;
        co_return;
    }
    bool isInitialized() const override { return false; }
    QSize previewSize() const override { return {}; }
    QCoro::Task<QString> takePicture() override { co_return QString(); }
    QCoro::Task<> release() override
    {
        emit released();
        co_return;
    }
    void setPreviewSink(QVideoSink *) override {}

private:
    std::optional<CameraError> m_openFailure;
};
