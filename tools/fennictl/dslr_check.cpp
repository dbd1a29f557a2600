/*
 * Opens a camera listed as a DSLR, asks it for its state and a live view frame, and turns the
 * answers into one level and one line of text with advice. checkDslr() runs the asynchronous
 * device calls one after another, blocking on each: initialize, read the facts, release.
 * Initializing and reading go through errorOf(), so a CameraError comes back as a value and
 * becomes part of the message. Without FENNICTL_DSLR, a stub that reports a problem takes its
 * place.
 */
#include "dslr_check.h"

#ifdef FENNICTL_DSLR
#include "camera/gphoto_camera_device.h"
#include "camera/gphoto_open_advice.h"
#include "camera/hybrid_camera_device.h"

#include <QTemporaryDir>
#include <gphoto2/gphoto2-result.h>
#include <qcorotask.h>

namespace {

// The shift divides by 1048576 and rounds down: 1572864 bytes give "1 MiB", and anything below one
// MiB gives "0 MiB".
QString megabytes(qint64 bytes)
{
    return QStringLiteral("%1 MiB").arg(bytes >> 20);
}

// A CameraError's text without its final full stop: advice follows it.
QString withoutFullStop(QString text)
{
    // A loop, so an ellipsis goes too; an empty text ends the loop at once.
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// Runs the camera's waits to their end; the CameraError that ended them, if one did.
// (QCoro::waitFor never returns from a task that throws.)
QCoro::Task<std::optional<CameraError>> errorOf(QCoro::Task<> wait)
{
    try {
        co_await std::move(wait);
    } catch (const CameraError &error) {
        // Only CameraError is turned into a value here; any other exception still leaves the task.
        co_return error;
    }
    co_return std::nullopt;
}

// The text of errorOf(), empty when there was none.
QCoro::Task<QString> failureOf(QCoro::Task<> wait)
{
    const std::optional<CameraError> error = co_await errorOf(std::move(wait));
    co_return error ? withoutFullStop(error->description()) : QString();
}

// Hands the facts out through a pointer so that the task has no result and fits failureOf(). When
// the read throws, *facts stays empty, which is what checkDslr() tests.
QCoro::Task<> readFacts(GphotoCameraDevice &device, std::optional<GphotoFacts> *facts)
{
    *facts = co_await device.readFacts(true);
}

} // namespace

// Looks through a hybrid device to the one that takes its photos. The result is null when that is
// no gphoto device, and it is a borrowed pointer: the caller's device must outlive it.
GphotoCameraDevice *dslrDevice(CameraDevice *device)
{
    if (auto *hybrid = qobject_cast<HybridCameraDevice *>(device))
        device = hybrid->photoDevice();
    return qobject_cast<GphotoCameraDevice *>(device);
}

DslrCheck checkDslr(const CameraProvider &cameras, const CameraDescription &camera)
{
    // The device writes no picture here; it still wants a folder of its own.
    const QTemporaryDir pictures;
    std::unique_ptr<CameraDevice> device = cameras.createDevice(camera, pictures.path());
    GphotoCameraDevice *dslr = dslrDevice(device.get());
    if (!dslr)
        return {DslrCheck::Level::Problem,
                QStringLiteral("%1 is listed as a DSLR but has no DSLR device").arg(camera.name)};
    if (const std::optional<CameraError> error = QCoro::waitFor(errorOf(device->initialize()))) {
#ifdef Q_OS_WIN
        const bool windows = true;
#else
        const bool windows = false;
#endif
        QString advice = gphotoOpenAdvice(error->code(), windows);
        // The error code had no advice of its own, so the general one is given.
        if (advice.isEmpty())
            advice = QStringLiteral("switch the camera on (in PC or PTP mode where it asks), and "
                                    "close the kiosk and any other program that uses it (gphoto2, "
                                    "a photo importer, a file manager that opened it)");
        return {DslrCheck::Level::Problem,
                QStringLiteral("%1 is listed but does not open: %2: %3")
                    .arg(camera.name, withoutFullStop(error->description()), advice)};
    }
    std::optional<GphotoFacts> facts;
    const QString failure = QCoro::waitFor(failureOf(readFacts(*dslr, &facts)));
    // Released before the facts are looked at, so that a camera that opened but did not answer is
    // let go as well.
    QCoro::waitFor(device->release());
    if (!facts)
        return {DslrCheck::Level::Problem,
                QStringLiteral("%1 opened but did not answer: %2: check its cable and switch it "
                               "off and on")
                    .arg(camera.name, failure)};

    DslrCheck check;
    QStringList parts;
    QStringList advice;
    const GphotoState &state = facts->state;
    // A percentage is preferred because it can be compared with the limit; a battery known only as
    // text is shown as it is and leaves the level alone.
    if (state.batteryPercent) {
        parts << QStringLiteral("battery %1 %").arg(*state.batteryPercent);
        // A charge exactly at the limit does not warn.
        if (*state.batteryPercent < dslrBatteryLowPercent) {
            check.level = DslrCheck::Level::Warning;
            advice << QStringLiteral("charge the battery, or better, run the camera on its mains "
                                     "adapter (a dummy battery)");
        }
    } else if (!state.battery.isEmpty()) {
        parts << QStringLiteral("battery %1").arg(state.battery);
    } else {
        parts << QStringLiteral("battery not reported");
    }
    if (state.cardFull) {
        parts << QStringLiteral("the card is full");
        // Replaces a battery warning, while the battery advice stays in the list.
        check.level = DslrCheck::Level::Problem;
        advice << QStringLiteral("free space on the card or put in another one: the camera "
                                 "takes no picture until then");
    } else if (state.freeBytes || state.freePictures) {
        // With 2147483648 bytes and 300 pictures this reads "card 2048 MiB free (300 pictures)";
        // with the picture count alone, "card space (300 pictures)".
        QString space = QStringLiteral("card ") +
                        (state.freeBytes ? megabytes(*state.freeBytes) + QStringLiteral(" free")
                                         : QStringLiteral("space"));
        if (state.freePictures)
            space += QStringLiteral(" (%1 pictures)").arg(*state.freePictures);
        parts << space;
    } else {
        parts << QStringLiteral("no card space reported");
    }
    const GphotoAnswer &frame = *facts->liveView;
    // An answer without an error but with no data counts as a failure, reported below as "no
    // frame". A camera that does not support live view is only noted and keeps its level.
    if (frame.ok() && !frame.data.isEmpty()) {
        parts << QStringLiteral("live view works");
    } else if (frame.code == GP_ERROR_NOT_SUPPORTED) {
        parts << QStringLiteral("no live view (the preview comes from a webcam when one is "
                                "connected, else none is shown)");
    } else {
        parts << QStringLiteral("live view fails: %1")
                     .arg(frame.ok() ? QStringLiteral("no frame") : frame.describe());
        // Raises Ok only, so that a full card stays a Problem when live view fails too.
        if (check.level == DslrCheck::Level::Ok)
            check.level = DslrCheck::Level::Warning;
        advice << QStringLiteral("the capture screen shows no preview from this camera; check "
                                 "that its live view works on the camera itself");
    }
    // Facts are joined by commas and advice by semicolons after a colon, in the order of the
    // checks: battery, card, live view.
    check.detail =
        QStringLiteral("%1 at %2: %3")
            .arg(facts->camera.model, facts->camera.port, parts.join(QStringLiteral(", ")));
    if (!advice.isEmpty())
        check.detail += QStringLiteral(": ") + advice.join(QStringLiteral("; "));
    return check;
}

#else

// Keeps the same signature, so callers need no #ifdef of their own; the camera is named but never
// opened.
DslrCheck checkDslr(const CameraProvider &, const CameraDescription &camera)
{
    return {DslrCheck::Level::Problem,
            QStringLiteral("%1: this fennictl is built without libgphoto2").arg(camera.name)};
}

#endif
