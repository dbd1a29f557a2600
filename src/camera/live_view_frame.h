#pragma once

#include <QByteArray>
#include <QSize>
#include <QVideoFrame>
#include <optional>

// A camera's live-view JPEG as a frame a sink shows, fitted into `size` and never enlarged.
// TurboJPEG decodes it at the largest of the scales 1, 1/2, 1/4 and 1/8 that fits, straight into
// the frame's memory: no full-size decode, no second pass to scale, and none of Qt's image
// routines, which hand large pictures to Qt's global thread pool, whose threads the kiosk's drawing
// waits for. Nothing when the bytes are no JPEG or break the decoder's limits.
namespace LiveViewFrame {

[[nodiscard]] std::optional<QVideoFrame> decode(const QByteArray &jpeg, QSize size);

// The size decode() gives a frame of `frameSize`.
[[nodiscard]] QSize fittedSize(QSize frameSize, QSize size);

} // namespace LiveViewFrame
