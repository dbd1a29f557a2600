#include "strip_command.h"

#include "imaging/image_codec.h"
#include "imaging/image_error.h"
#include "imaging/photo_processing.h"
#include "imaging/strip_creator.h"
#include "imaging/strip_geometry.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>

namespace {

// Far beyond any printed strip, yet small enough that a square stays within tens of megabytes
// and every coordinate within int.
constexpr qint64 maxStripWidth = 10000;

int fail(const QString &message)
{
    std::fprintf(stderr, "fennictl strip: %s\n", qUtf8Printable(message));
    return 1;
}

// The file a path names, with symbolic links resolved, whether or not it exists yet.
QString canonicalPath(const QString &path)
{
    const QFileInfo file(path);
    // canonicalFilePath is empty for a file that does not exist, so it serves only existing ones.
    // An OUT yet to be written takes the way below.
    if (file.exists())
        return file.canonicalFilePath();
    // Only the folder can be resolved for a new file: with "link" pointing to /data/out,
    // link/new.jpg becomes /data/out/new.jpg. If the folder is missing too, the plain absolute
    // path has to do.
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? file.absolutePath() : folder) + QLatin1Char('/') + file.fileName();
}

// The first of the outputs that names the same file as one of the inputs, or empty.
QString outputThatIsAnInput(const QStringList &outputs, const QStringList &inputs)
{
    // Both sides are compared in resolved form, so an input reached through a link or a relative
    // path still matches. The output is returned as the caller spelled it, for the message.
    QSet<QString> inputFiles;
    for (const QString &input : inputs)
        inputFiles.insert(canonicalPath(input));
    for (const QString &output : outputs)
        if (inputFiles.contains(canonicalPath(output)))
            return output;
    return {};
}

} // namespace

const CommandHelp stripHelp{
    .name = "strip",
    .arguments = "--frame FRAME --out OUT [--width W] PHOTO...",
    .summary = "compose a strip from camera photos, as the kiosk does",
};

int runStripCommand(const QStringList &arguments)
{
    const QList<QCommandLineOption> options{
        {QStringLiteral("frame"), QStringLiteral("Strip frame picture."), QStringLiteral("FRAME")},
        {QStringLiteral("out"), QStringLiteral("Strip file to write (JPEG)."),
         QStringLiteral("OUT")},
        {QStringLiteral("width"),
         QStringLiteral("Strip width the geometry is computed from (default: the frame's)."),
         QStringLiteral("W")}};
    if (asksForHelp(arguments))
        return printHelp(stripHelp, options);
    QCommandLineParser parser;
    parser.addOptions(options);
    parser.addPositionalArgument(QStringLiteral("PHOTO"),
                                 QStringLiteral("Camera photos, top row first."),
                                 QStringLiteral("PHOTO..."));
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (!parser.isSet(QStringLiteral("frame")) || !parser.isSet(QStringLiteral("out")))
        return fail(QStringLiteral("--frame and --out are required"));
    // The frame alone would make a strip without photos: an empty list is a slip of the caller.
    if (parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("usage: fennictl strip --frame FRAME --out OUT [--width W] "
                                   "PHOTO..."));

    const QString framePath = parser.value(QStringLiteral("frame"));
    QFile frameFile(framePath);
    if (!frameFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(framePath, frameFile.errorString()));
    const QByteArray frameBytes = frameFile.readAll();
    // The header is enough here: the strip's composition decodes the frame once.
    const QSize frameSize = ImageCodec::uprightSize(frameBytes);
    if (!frameSize.isValid())
        return fail(QStringLiteral("%1 is not a picture that can be decoded").arg(framePath));

    qint64 width = frameSize.width();
    if (parser.isSet(QStringLiteral("width"))) {
        bool ok = false;
        width = parser.value(QStringLiteral("width")).toLongLong(&ok);
        if (!ok)
            return fail(QStringLiteral("--width must be a whole number"));
    }
    if (StripGeometry::photoSideFor(width) <= 0)
        return fail(QStringLiteral("width %1 is too small for a strip").arg(width));
    if (width > maxStripWidth)
        return fail(QStringLiteral("width %1 is too large for a strip (at most %2)")
                        .arg(width)
                        .arg(maxStripWidth));

    const QFileInfo out(parser.value(QStringLiteral("out")));
    const QString folder = out.absolutePath();
    const QStringList photos = parser.positionalArguments();
    QStringList squareNames, squarePaths;
    for (qsizetype i = 0; i < photos.size(); ++i) {
        squareNames.append(
            QStringLiteral("%1-photo%2.jpg").arg(out.completeBaseName(), QString::number(i + 1)));
        squarePaths.append(folder + QLatin1Char('/') + squareNames.last());
    }

    // The strip or a square written over an input would destroy it.
    if (const QString clash = outputThatIsAnInput(QStringList{out.absoluteFilePath()} + squarePaths,
                                                  photos + QStringList{framePath});
        !clash.isEmpty())
        return fail(QStringLiteral("%1 would overwrite an input; choose another --out").arg(clash));

    // The squares are made in a folder of this run's own beside OUT and join OUT's folder only
    // once the strip is written: a failure leaves that folder as it was.
    QTemporaryDir staging(folder + QStringLiteral("/.fennictl-strip-XXXXXX"));
    if (!staging.isValid())
        return fail(QStringLiteral("Cannot write in %1: %2").arg(folder, staging.errorString()));
    QByteArrayList squareBytes;
    try {
        for (qsizetype i = 0; i < photos.size(); ++i) {
            if (!QFileInfo::exists(photos[i]))
                throw ImageError(QStringLiteral("%1 does not exist").arg(photos[i]));
            squareBytes.append(
                processImageInBackground(photos[i], staging.path(), squareNames[i], width));
        }
        createPhotoStrip(squareBytes, frameBytes, folder, out.fileName(), width);
    } catch (const ImageError &error) {
        return fail(error.message());
    }
    for (qsizetype i = 0; i < squareNames.size(); ++i) {
        std::error_code error;
        std::filesystem::rename(QFileInfo(staging.filePath(squareNames[i])).filesystemFilePath(),
                                QFileInfo(squarePaths[i]).filesystemFilePath(), error);
        if (error)
            return fail(QStringLiteral("Cannot write %1: %2")
                            .arg(squarePaths[i], QString::fromStdString(error.message())));
    }
    std::printf("%s\n", qUtf8Printable(out.absoluteFilePath()));
    return 0;
}
