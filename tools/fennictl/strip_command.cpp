#include "strip_command.h"

#include "camera/image_error.h"
#include "camera/photo_processing.h"
#include "camera/strip_creator.h"
#include "camera/strip_geometry.h"
#include "platform/image_codec.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "fennictl strip: %s\n", qUtf8Printable(message));
    return 1;
}

} // namespace

int runStripCommand(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Composes a strip from camera photos and a frame."));
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("frame"), QStringLiteral("Strip frame picture."), QStringLiteral("FRAME")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("Strip file to write (JPEG)."),
                      QStringLiteral("OUT")});
    parser.addOption(
        {QStringLiteral("width"),
         QStringLiteral("Strip width the geometry is computed from (default: the frame's)."),
         QStringLiteral("W")});
    parser.addPositionalArgument(QStringLiteral("PHOTO"),
                                 QStringLiteral("Camera photos, top row first."),
                                 QStringLiteral("PHOTO..."));
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        std::printf("%s", qUtf8Printable(parser.helpText()));
        return 0;
    }
    if (!parser.isSet(QStringLiteral("frame")) || !parser.isSet(QStringLiteral("out")))
        return fail(QStringLiteral("--frame and --out are required"));

    const QString framePath = parser.value(QStringLiteral("frame"));
    QFile frameFile(framePath);
    if (!frameFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(framePath, frameFile.errorString()));
    const QByteArray frameBytes = frameFile.readAll();
    const std::optional<DecodedImage> frame = ImageCodec::decode(frameBytes);
    if (!frame)
        return fail(QStringLiteral("%1 is not a picture that can be decoded").arg(framePath));

    qint64 width = frame->image.width();
    if (parser.isSet(QStringLiteral("width"))) {
        bool ok = false;
        width = parser.value(QStringLiteral("width")).toLongLong(&ok);
        if (!ok)
            return fail(QStringLiteral("--width must be a whole number"));
    }
    if (StripGeometry::photoSideFor(width) <= 0)
        return fail(QStringLiteral("width %1 is too small for a strip").arg(width));

    const QFileInfo out(parser.value(QStringLiteral("out")));
    const QString folder = out.absolutePath();
    QStringList squares;
    QByteArrayList squareBytes;
    try {
        const QStringList photos = parser.positionalArguments();
        for (qsizetype i = 0; i < photos.size(); ++i) {
            const QString name =
                QStringLiteral("%1-photo%2.jpg").arg(out.completeBaseName()).arg(i + 1);
            if (!QFileInfo::exists(photos[i]))
                throw ImageError(QStringLiteral("%1 does not exist").arg(photos[i]));
            squareBytes.append(processImageInBackground(photos[i], folder, name, width));
            squares.append(folder + QLatin1Char('/') + name);
        }
        createPhotoStrip(squareBytes, frameBytes, folder, out.fileName(), width);
    } catch (const ImageError &error) {
        for (const QString &square : squares)
            QFile::remove(square);
        return fail(error.message());
    }
    std::printf("%s\n", qUtf8Printable(out.absoluteFilePath()));
    return 0;
}
