/*
 * Takes one picture with the DSLR that the configuration leads to and reports how it went.
 * runCameraCommand settles the options, the configuration and the output folder before a camera is
 * touched, then hands over to takeTestPicture. That one goes through list, open, shoot and release
 * in this order, waiting for each coroutine in turn. pictureOf and failureOf turn a thrown
 * CameraError into text, so that failures end in one line from fail() and exit code 1.
 */
#include "camera_command.h"

#include "utility/app_config.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <cstdio>

#ifdef FENNICTL_DSLR
#include "camera/camera_device.h"
#include "camera/gphoto_camera_device.h"
#include "dslr_check.h"

#include <qcorotask.h>
#endif

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "fennictl camera: %s\n", qUtf8Printable(message));
    return 1;
}

#ifdef FENNICTL_DSLR

void print(const QString &line)
{
    // A camera's model or a path cannot drive the operator's terminal.
    QString text = line;
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    std::printf("%s\n", qUtf8Printable(text));
    // Flushed line by line, so that the camera's name is seen even through a pipe while the
    // picture is still being taken.
    std::fflush(stdout);
}

// The picture's file, or the CameraError's text after "!".
QCoro::Task<QString> pictureOf(CameraDevice &device)
{
    // The mark can tell the two apart because the folder given to the device is absolute: a path
    // in it starts with a slash or a drive, not with "!".
    try {
        co_return co_await device.takePicture();
    } catch (const CameraError &error) {
        co_return QLatin1Char('!') + error.description();
    }
}

// Empty text means success. The task is taken by value and moved into the await, so this coroutine
// owns it until it has ended. Exceptions other than CameraError pass through to the caller.
QCoro::Task<QString> failureOf(QCoro::Task<> wait)
{
    try {
        co_await std::move(wait);
    } catch (const CameraError &error) {
        co_return error.description();
    }
    co_return QString();
}

int takeTestPicture(const QString &choice, const QString &folder)
{
    // The DSLRs only, or the one model the configuration names.
    const bool model = choice != QLatin1String("auto") && choice != QLatin1String("dslr");
    const std::unique_ptr<CameraProvider> provider =
        makeCameraProvider(QStringLiteral("auto"), model ? choice : QStringLiteral("dslr"));
    const QList<CameraDescription> cameras = QCoro::waitFor(provider->availableCameras());
    // Has to end the function here, since constLast() below needs a list that is not empty.
    if (cameras.isEmpty())
        return fail(model ? QStringLiteral("the camera \"%1\" that the configuration names is "
                                           "not connected: plug it in by USB and switch it on")
                                .arg(choice)
                          : QStringLiteral("no DSLR or mirrorless camera is connected: plug it in "
                                           "by USB, switch it on (in PC or PTP mode where it "
                                           "asks) and close other programs that use it"));
    // The one the kiosk opens.
    const CameraDescription &camera = cameras.constLast();
    std::unique_ptr<CameraDevice> device = provider->createDevice(camera, folder);
    // A plain pointer to the same object, for the report that CameraDevice does not offer;
    // `device` stays the owner.
    GphotoCameraDevice *dslr = dslrDevice(device.get());
    if (!dslr)
        return fail(QStringLiteral("%1 has no DSLR device").arg(camera.name));
    if (const QString failure = QCoro::waitFor(failureOf(device->initialize())); !failure.isEmpty())
        return fail(QStringLiteral("%1: %2").arg(camera.name, failure));
    print(QStringLiteral("camera:   %1").arg(camera.name));
    // The order matters: the report is fetched while the device is still open, and release() comes
    // before the result is judged, so the camera is let go after a failed picture too.
    const QString taken = QCoro::waitFor(pictureOf(*device));
    const std::optional<GphotoPictureReport> report = dslr->lastPicture();
    QCoro::waitFor(device->release());
    // mid(1) drops the "!" mark, leaving the CameraError's text.
    if (taken.startsWith(QLatin1Char('!')) || !report)
        return fail(QStringLiteral("the test picture failed: %1").arg(taken.mid(1)));
    print(QStringLiteral("shutter:  %1 ms").arg(report->shutter.count()));
    print(QStringLiteral("download: %1 ms (%2 bytes)")
              .arg(report->download.count())
              .arg(QFileInfo(taken).size()));
    print(QStringLiteral("picture:  %1").arg(QDir::toNativeSeparators(taken)));
    // A picture that stayed on the card is told here with its reason, but the command still
    // returns 0: the picture itself was taken and saved.
    print(report->deleteFailure.isEmpty()
              ? QStringLiteral("card:     %1 deleted, as the kiosk deletes each picture")
                    .arg(report->cardPath)
              : QStringLiteral("card:     %1 is still on the card: %2")
                    .arg(report->cardPath, report->deleteFailure));
    return 0;
}

#endif

} // namespace

const CommandHelp cameraHelp{
    .name = "camera",
    .arguments = "[--config FILE] [--out DIR]",
    .summary = "take one test picture with the DSLR the kiosk would open: how long the\n"
               "shutter and the download took, where the picture went, and that it was\n"
               "deleted on the camera's card; exit 1 when the camera or the picture fails",
};

int runCameraCommand(const QStringList &arguments)
{
    const QString assetsFolder = QCoreApplication::applicationDirPath() + QStringLiteral("/assets");
    const QCommandLineOption configOption(
        QStringLiteral("config"), QStringLiteral("Kiosk configuration file: its camera key."),
        QStringLiteral("FILE"), assetsFolder + QStringLiteral("/config.json"));
    const QCommandLineOption outOption(QStringLiteral("out"),
                                       QStringLiteral("Folder the test picture is saved in."),
                                       QStringLiteral("DIR"), QStringLiteral("."));
    // One list for the help and the parser, so the help shows the options that are accepted.
    const QList<QCommandLineOption> options{configOption, outOption};
    if (asksForHelp(arguments))
        return printHelp(cameraHelp, options);
    QCommandLineParser parser;
    parser.addOptions(options);
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("usage: fennictl camera [--config FILE] [--out DIR]"));
    // The command says what went wrong itself; the camera's log lines would say it twice.
    QLoggingCategory::setFilterRules(QStringLiteral("fennic.camera=false"));
    QString error;
    const std::optional<AppConfig> config = AppConfig::load(parser.value(configOption), &error);
    if (!config)
        return fail(QStringLiteral("%1: %2").arg(parser.value(configOption), error));
    // Refused before any device is looked for. Other values, "auto" and "dslr" as well as a
    // model's name, go on to takeTestPicture.
    if (config->camera == QLatin1String("webcam"))
        return fail(QStringLiteral("the configuration's camera key is \"webcam\": the kiosk takes "
                                   "its pictures with the webcam, and this command tests a DSLR"));
    // Made absolute against the working directory, so "." is printed as a full path; pictureOf's
    // mark relies on it as well.
    const QString folder = QDir(parser.value(outOption)).absolutePath();
    if (!QFileInfo(folder).isDir())
        return fail(QStringLiteral("%1 is not a folder").arg(folder));
#ifdef FENNICTL_DSLR
    return takeTestPicture(config->camera, folder);
#else
    // The checks above run in this build too, so a wrong option or configuration is reported
    // before the lack of DSLR support.
    return fail(QStringLiteral("this fennictl is built without libgphoto2: it cannot reach a "
                               "DSLR"));
#endif
}
