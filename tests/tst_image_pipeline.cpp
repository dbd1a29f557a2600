#include "error_text.h"
#include "imaging/exif_orientation.h"
#include "imaging/image_codec.h"
#include "imaging/image_error.h"
#include "imaging/jpeg_rows.h"
#include "imaging/photo_processing.h"
#include "imaging/strip_creator.h"
#include "imaging/strip_geometry.h"
#include "jpeg_structure.h"
#include "platform/crc32.h"
#include "synthetic_photo.h"
#include "test_files.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cmath>
#include <thread>

namespace {

// A picture in which every pixel names its own position: red = x, green = y (mod 256).
QImage positionCoded(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + (y / 256)));
    return image;
}

QImage solid(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(color);
    return image;
}

bool near(QRgb actual, QColor expected, int tolerance = 4)
{
    return std::abs(qRed(actual) - expected.red()) <= tolerance &&
           std::abs(qGreen(actual) - expected.green()) <= tolerance &&
           std::abs(qBlue(actual) - expected.blue()) <= tolerance;
}

// A PNG that declares 60000 x 60000 RGB pixels and holds almost none.
QByteArray hugePngHeader()
{
    QImage tiny(8, 8, QImage::Format_RGB888);
    tiny.fill(Qt::red);
    QByteArray png;
    QBuffer device(&png);
    device.open(QIODevice::WriteOnly);
    tiny.save(&device, "PNG");
    // IHDR is the first chunk: its width and height follow the signature, length and type.
    const auto put32 = [&](qsizetype at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char(value >> (8 * (3 - i)));
    };
    put32(16, 60000);
    put32(20, 60000);
    put32(29, crc32Ieee(QByteArrayView(png).sliced(12, 17))); // over the type and the fields
    return png;
}

} // namespace

class TestImagePipeline : public QObject
{
    Q_OBJECT

private slots:
    void geometry_data()
    {
        QTest::addColumn<qint64>("width");
        QTest::addColumn<QList<qint64>>("expected"); // S, left, right, row 0, row 1, row 2
        QTest::newRow("1200") << qint64(1200) << QList<qint64>{506, 57, 643, 48, 569, 1090};
        QTest::newRow("600") << qint64(600) << QList<qint64>{253, 28, 321, 24, 284, 544};
        // 2 / 28 rounds half away from zero: 0.5 -> 1 is not reached, 70 / 28 = 2.5 -> 3.
        QTest::newRow("70") << qint64(70) << QList<qint64>{29, 3, 3 + 35, 2, 2 + 29, 2 + 58};
    }

    void geometry()
    {
        QFETCH(qint64, width);
        QFETCH(QList<qint64>, expected);
        const StripGeometry g = StripGeometry::forWidth(width);
        QCOMPARE((QList<qint64>{g.photoSide, g.leftX, g.rightX, g.rowY(0), g.rowY(1), g.rowY(2)}),
                 expected);
    }

    // The sampling rule checked pixel by pixel against its own statement.
    void sampling_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<int>("side");
        QTest::newRow("landscape 1920x1080 shape") << QSize(192, 108) << 51;
        QTest::newRow("odd sizes") << QSize(97, 61) << 53;
        QTest::newRow("upscale") << QSize(40, 30) << 90;
        QTest::newRow("portrait") << QSize(60, 150) << 100;
        QTest::newRow("same size") << QSize(120, 120) << 120;
    }

    void sampling()
    {
        QFETCH(QSize, source);
        QFETCH(int, side);
        const QImage image = positionCoded(source.width(), source.height());
        const QImage square = squarePhoto(image, side);

        const double w = source.width(), h = source.height();
        const int scaledWidth = int(std::round(side * w / h));
        const int left = std::clamp((scaledWidth - side) / 2, 0, scaledWidth - 1);
        QCOMPARE(square.size(), QSize(std::min(side, scaledWidth - left), side));
        for (int y = 0; y < square.height(); ++y) {
            for (int x = 0; x < square.width(); ++x) {
                const int sx = int(std::trunc(double(left + x) * w / scaledWidth));
                const int sy = int(std::trunc(double(y) * h / side));
                if (square.pixel(x, y) != image.pixel(sx, sy))
                    QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is not source (%3, %4)")
                                         .arg(x)
                                         .arg(y)
                                         .arg(sx)
                                         .arg(sy)));
            }
        }
        if (source == QSize(side, side))
            QCOMPARE(square, image);
    }

    void processedPhoto_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("orientation"); // 0: no EXIF block
        QTest::addColumn<QSize>("expected");
        QTest::newRow("1920x1080") << QSize(1920, 1080) << 0 << QSize(506, 506);
        QTest::newRow("1080x1920 portrait") << QSize(1080, 1920) << 0 << QSize(285, 506);
        QTest::newRow("EXIF upright") << QSize(1920, 1080) << 1 << QSize(506, 506);
        // Stored landscape, to be shown turned a quarter: portrait after orientation.
        QTest::newRow("EXIF orientation 6") << QSize(1920, 1080) << 6 << QSize(285, 506);
        QTest::newRow("EXIF orientation 8") << QSize(1920, 1080) << 8 << QSize(285, 506);
        QTest::newRow("EXIF orientation 3") << QSize(1920, 1080) << 3 << QSize(506, 506);
    }

    void processedPhoto()
    {
        QFETCH(QSize, stored);
        QFETCH(int, orientation);
        QFETCH(QSize, expected);
        QTemporaryDir dir;
        // Top-left quarter red, rest blue: shows where the top-left corner ends up.
        QImage camera = solid(stored.width(), stored.height(), Qt::blue);
        QPainter(&camera).fillRect(0, 0, stored.width() / 2, stored.height() / 2, Qt::red);
        const QByteArray exif =
            orientation ? exifWithOrientation(orientation, orientation != 8) : QByteArray();
        writeFile(dir.filePath("camera.jpg"), ImageCodec::encodeJpeg(camera, exif));

        const QByteArray bytes = processImageInBackgroundHelper(
            {dir.filePath("camera.jpg"), dir.path(), QStringLiteral("1700000000123.jpg"), 1200});
        QCOMPARE(readFile(dir.filePath("1700000000123.jpg")), bytes);

        const JpegStructure jpeg = JpegStructure::read(bytes);
        QVERIFY(jpeg.valid && jpeg.baseline && jpeg.jfif);
        QCOMPARE(jpeg.precision, 8);
        QCOMPARE(QSize(jpeg.width, jpeg.height), expected);
        QCOMPARE(jpeg.samplingFactors, (QList<int>{0x11, 0x11, 0x11}));
        QVERIFY(!jpeg.quantTables.isEmpty());
        for (const QList<int> &table : jpeg.quantTables)
            QCOMPARE(table, QList<int>(64, 1)); // quality 100
        QCOMPARE(jpeg.exif, orientation != 0);
        // The pixels are turned once: the kept EXIF block says upright.
        QCOMPARE(ExifOrientation::orientation(ExifOrientation::findExifBlock(bytes)), 1);

        const QImage square = ImageCodec::decode(bytes)->image;
        // Where the camera's top-left red quarter shows after the orientation.
        const QPoint redCorner = orientation == 6   ? QPoint(square.width() - 1, 0)
                                 : orientation == 8 ? QPoint(0, square.height() - 1)
                                 : orientation == 3
                                     ? QPoint(square.width() - 1, square.height() - 1)
                                     : QPoint(0, 0);
        const QPoint opposite(square.width() - 1 - redCorner.x(),
                              square.height() - 1 - redCorner.y());
        QVERIFY(near(square.pixel(redCorner), Qt::red, 8));
        QVERIFY(near(square.pixel(opposite), Qt::blue, 8));
    }

    // A camera JPEG read row by row gives the very square of a full decode, at every size and
    // chroma sampling a camera or an editor writes, progressive or cut short; the strip and the
    // squares the kiosk makes stay byte for byte what they were.
    void rowReaderMatchesFullDecode_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<qint64>("side");
        const auto photo = [](int width, int height) {
            return syntheticPhoto(width, height, quint32(width + height));
        };
        for (const QSize size : {QSize(1920, 1080), QSize(3840, 2160), QSize(4000, 3000),
                                 QSize(6000, 4000), QSize(3000, 4000), QSize(1921, 1083)})
            QTest::addRow("%dx%d, 4:2:0", size.width(), size.height())
                << cameraJpeg(photo(size.width(), size.height())) << qint64(506);
        for (const char *sampling : {"4:4:4", "4:2:2", "4:4:0", "4:1:1", "grey"})
            QTest::addRow("1283x961, %s", sampling)
                << cameraJpeg(photo(1283, 961), sampling) << qint64(506);
        QTest::newRow("progressive") << cameraJpeg(photo(2000, 1500), true) << qint64(506);
        QTest::newRow("upscaled: rows taken twice") << cameraJpeg(photo(64, 40)) << qint64(506);
        QTest::newRow("odd and tiny") << cameraJpeg(positionCoded(17, 9)) << qint64(5);
        QByteArray written;
        QBuffer device(&written);
        device.open(QIODevice::WriteOnly);
        QImageWriter writer(&device, "jpeg");
        writer.setQuality(92);
        QVERIFY(writer.write(photo(1600, 1200)));
        QTest::newRow("as Qt writes it (the simulated camera)") << written << qint64(506);
        const QByteArray whole = cameraJpeg(photo(1600, 1200));
        QTest::newRow("cut short") << whole.left(whole.size() * 2 / 3) << qint64(506);
    }

    void rowReaderMatchesFullDecode()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(qint64, side);
        const std::optional<DecodedImage> decoded = ImageCodec::decode(jpeg);
        QVERIFY(decoded);
        const std::unique_ptr<JpegRows> rows = JpegRows::open(jpeg);
        QVERIFY(rows);
        QCOMPARE(QSize(rows->width(), rows->height()), decoded->image.size());
        const QImage expected = squarePhoto(decoded->image, side);
        const QImage square = squarePhoto(*rows, side);
        QCOMPARE(square.size(), expected.size());
        for (int y = 0; y < square.height(); ++y)
            QVERIFY2(std::memcmp(square.constScanLine(y), expected.constScanLine(y),
                                 size_t(square.width()) * 3) == 0,
                     qPrintable(QStringLiteral("row %1 differs").arg(y)));
    }

    // What the row reader leaves to the full decode, and what it refuses as that does.
    void rowReaderDeclines_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        const QByteArray photo = cameraJpeg(syntheticPhoto(64, 48));
        QTest::newRow("CMYK") << cmykJpeg(QByteArray(64 * 48 * 4, '\x80'), 64, 48);
        QTest::newRow("PNG") << hugePngHeader();
        QTest::newRow("header only") << photo.left(20);
        QTest::newRow("over 30000 pixels wide") << withDeclaredSize(photo, 30001, 48);
        QTest::newRow("over 100 megapixels") << withDeclaredSize(photo, 10001, 10000);
        QTest::newRow("progressive scan bomb")
            << withRepeatedLastScan(cameraJpeg(syntheticPhoto(64, 48), true), 1000);
    }

    void rowReaderDeclines()
    {
        QFETCH(QByteArray, jpeg);
        QVERIFY(!JpegRows::open(jpeg));
    }

    // Rows asked for out of order or past the end, and data that breaks off in a way no
    // decoder gets past: no row, no crash.
    void rowReaderBadRequests()
    {
        const QByteArray photo = cameraJpeg(syntheticPhoto(320, 240));
        const std::unique_ptr<JpegRows> rows = JpegRows::open(photo);
        QVERIFY(rows);
        QVERIFY(rows->row(100));
        QVERIFY(rows->row(100));
        QVERIFY(!rows->row(50));
        QVERIFY(!rows->row(240));
        QVERIFY(rows->row(239));

        // A baseline frame whose Huffman data is replaced by a marker it cannot decode.
        QByteArray broken = photo;
        const qsizetype scan = broken.indexOf(QByteArray("\xFF\xDA", 2));
        QVERIFY(scan > 0);
        broken.truncate(scan + 2 + ((uchar(broken[scan + 2]) << 8) | uchar(broken[scan + 3])));
        broken.append(QByteArray("\xFF\xC0\x00\x02", 4)); // a second frame header: fatal
        if (const std::unique_ptr<JpegRows> brokenRows = JpegRows::open(broken)) {
            int y = 0;
            while (y < brokenRows->height() && brokenRows->row(y))
                ++y;
        }
        QTemporaryDir dir;
        writeFile(dir.filePath("camera.jpg"), broken);
        // Whichever decoder takes it, the photo fails cleanly or is made whole.
        try {
            processImageInBackground(dir.filePath("camera.jpg"), dir.path(), "1.jpg", 1200);
        } catch (const ImageError &error) {
            QVERIFY2(error.message().startsWith("Failed to decode image"),
                     qPrintable(error.message()));
        }
    }

    // The header alone tells the size a decode gives, turned as EXIF asks; nothing for bytes
    // no decoder takes.
    void uprightSize_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QImage picture = solid(40, 20, Qt::green);
        QByteArray png;
        QBuffer device(&png);
        device.open(QIODevice::WriteOnly);
        picture.save(&device, "PNG");
        QTest::newRow("JPEG") << ImageCodec::encodeJpeg(picture);
        QTest::newRow("JPEG turned a quarter by EXIF")
            << ImageCodec::encodeJpeg(picture, exifWithOrientation(6, true));
        QTest::newRow("JPEG turned upside down by EXIF")
            << ImageCodec::encodeJpeg(picture, exifWithOrientation(3, true));
        QTest::newRow("CMYK JPEG") << cmykJpeg(QByteArray(40 * 20 * 4, '\x80'), 40, 20);
        QTest::newRow("PNG") << png;
        QTest::newRow("garbage") << QByteArray("\xFF\xD8\xFF garbage", 12);
    }

    void uprightSize()
    {
        QFETCH(QByteArray, bytes);
        const std::optional<DecodedImage> decoded = ImageCodec::decode(bytes);
        QCOMPARE(ImageCodec::uprightSize(bytes), decoded ? decoded->image.size() : QSize());
    }

    // A broken JPEG leaves this thread's decoder fit for the next picture: a picture worker goes
    // on to the next guest's photos.
    void brokenJpegSpoilsNothingAfterIt_data()
    {
        QTest::addColumn<QByteArray>("broken");
        QTest::newRow("garbage after the SOI marker") << QByteArray("\xFF\xD8\xFF garbage", 12);
        QTest::newRow("header only") << ImageCodec::encodeJpeg(solid(64, 48, Qt::green)).left(20);
        QTest::newRow("no frame after the tables")
            << ImageCodec::encodeJpeg(solid(64, 48, Qt::green)).left(200) + "\xFF\xD9";
    }

    void brokenJpegSpoilsNothingAfterIt()
    {
        QFETCH(QByteArray, broken);
        QVERIFY(!ImageCodec::decode(broken));
        QVERIFY(!ImageCodec::uprightSize(broken).isValid());
        // A picture cut short (its missing part grey) decodes, as every sound one does.
        const QByteArray whole = cameraJpeg(syntheticPhoto(320, 240));
        for (const QByteArray &next : {whole, whole.left(whole.size() / 2)}) {
            const std::optional<DecodedImage> decoded = ImageCodec::decode(next);
            QVERIFY(decoded);
            QCOMPARE(decoded->image.size(), QSize(320, 240));
        }
    }

    // Threads that decode and then end while the program goes on, as a camera's thread does at
    // each release: each thread's decoders go with it, and nothing of theirs is touched after.
    void threadsThatDecodeAndEnd()
    {
        const QByteArray photo = cameraJpeg(syntheticPhoto(320, 240));
        for (int round = 0; round < 20; ++round) {
            std::atomic_bool decoded = false;
            std::thread([&] {
                decoded = ImageCodec::decode(photo).has_value() &&
                          !ImageCodec::encodeJpeg(solid(64, 48, Qt::green)).isEmpty();
            }).join();
            QVERIFY(decoded);
        }
        QVERIFY(ImageCodec::decode(photo));
    }

    void processingFailures_data()
    {
        QTest::addColumn<QByteArray>("input"); // empty: no input file
        QTest::addColumn<qint64>("stripWidth");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("error");
        const QByteArray photo = ImageCodec::encodeJpeg(solid(64, 48, Qt::green));
        QTest::newRow("not a picture") << QByteArray("GIF89a but not really") << qint64(1200)
                                       << true << "Failed to decode image";
        QTest::newRow("JPEG header only")
            << photo.left(20) << qint64(1200) << true << "Failed to decode image";
        QTest::newRow("missing file") << QByteArray() << qint64(1200) << true << "Cannot read";
        QTest::newRow("strip width 2") << photo << qint64(2) << true << "Cannot resize";
        QTest::newRow("unwritable folder") << photo << qint64(1200) << false << "Cannot write";
        // At a side of 506 the scaled width rounds to 0 columns.
        QTest::newRow("1 x 1100 sliver") << ImageCodec::encodeJpeg(solid(1, 1100, Qt::green))
                                         << qint64(1200) << true << "Cannot resize a photo";
        // Hostile headers: refused before the pixels they declare are allocated.
        QTest::newRow("JPEG over 30000 pixels wide")
            << withDeclaredSize(photo, 30001, 48) << qint64(1200) << true
            << "Failed to decode image";
        QTest::newRow("JPEG over 100 megapixels")
            << withDeclaredSize(photo, 10001, 10000) << qint64(1200) << true
            << "Failed to decode image";
        QTest::newRow("PNG declaring 60000 x 60000")
            << hugePngHeader() << qint64(1200) << true << "Failed to decode image";
        // Far past the limit of 100 scans.
        QTest::newRow("progressive scan bomb")
            << withRepeatedLastScan(cameraJpeg(solid(64, 48, Qt::green), true), 1000)
            << qint64(1200) << true << "Failed to decode image";
        // Not TurboJPEG's to take (no marker right after SOI), yet still a JPEG to Qt's reader.
        QTest::newRow("scan bomb behind a stray byte")
            << withRepeatedLastScan(cameraJpeg(solid(64, 48, Qt::green), true), 1000)
                   .insert(2, '\0')
            << qint64(1200) << true << "Failed to decode image";
        QTest::newRow("CMYK progressive scan bomb")
            << withRepeatedLastScan(cmykJpeg(QByteArray(64 * 48 * 4, '\x80'), 64, 48, true), 1000)
            << qint64(1200) << true << "Failed to decode image";
    }

    void processingFailures()
    {
        QFETCH(QByteArray, input);
        QFETCH(qint64, stripWidth);
        QFETCH(bool, writable);
        QFETCH(QString, error);
        QTemporaryDir dir;
        if (!input.isEmpty())
            writeFile(dir.filePath("camera.jpg"), input);
        const QString output = writable ? dir.path() : dir.filePath("missing/folder");
        // Qt's reader, which takes every format but JPEG, says why it refuses a PNG over its
        // allocation limit.
        if (input.startsWith("\x89PNG")) {
            const QRegularExpression refusal("^QImageIOHandler: Rejecting image as it exceeds");
            QTest::ignoreMessage(QtWarningMsg, refusal);
        }
        const QString message = errorOf<ImageError>([&] {
            processImageInBackground(dir.filePath("camera.jpg"), output, "1.jpg", stripWidth);
        });
        QVERIFY2(message.startsWith(error), qPrintable(message));
        QVERIFY(!QFile::exists(dir.filePath("1.jpg")));
    }

    // The pixel limits of JPEG decoding, just at and just past each bound.
    void jpegPixelLimits_data()
    {
        QTest::addColumn<QSize>("declared");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("30000 wide") << QSize(30000, 8) << true;
        QTest::newRow("30001 tall") << QSize(8, 30001) << false;
        QTest::newRow("100 megapixels") << QSize(10000, 10000) << true;
        QTest::newRow("just over 100 megapixels") << QSize(10000, 10001) << false;
    }

    void jpegPixelLimits()
    {
        QFETCH(QSize, declared);
        QFETCH(bool, decodes);
        // A truncated picture still decodes (its missing part grey), so only the size decides.
        const QByteArray jpeg = withDeclaredSize(ImageCodec::encodeJpeg(solid(16, 8, Qt::red)),
                                                 declared.width(), declared.height());
        const std::optional<DecodedImage> decoded = ImageCodec::decode(jpeg);
        QCOMPARE(bool(decoded), decodes);
        if (decoded)
            QCOMPARE(decoded->image.size(), declared);
    }

    // The scans of a JPEG are counted before it is decoded, as the decoder finds them: the few of
    // a photo decode, more than 100 (each one more pass of the decoder over the whole picture)
    // are refused, also behind stray bytes that the decoder would skip.
    void jpegScanLimit_data()
    {
        QTest::addColumn<QByteArray>("progressive"); // as an encoder writes it
        QTest::addColumn<int>("scans");              // its last scan repeated up to this; 0: as is
        QTest::addColumn<bool>("strayBytes");        // before each scan but the first
        QTest::addColumn<bool>("decodes");
        // Its noise puts stuffed 0xFF bytes into the entropy-coded data.
        const QByteArray photo = cameraJpeg(syntheticPhoto(320, 240), true);
        const QByteArray cmyk = cmykJpeg(QByteArray(64 * 48 * 4, '\x80'), 64, 48, true);
        QTest::newRow("a camera's progressive JPEG") << photo << 0 << false << true;
        QTest::newRow("a CMYK progressive JPEG") << cmyk << 0 << false << true;
        QTest::newRow("100 scans") << photo << 100 << false << true;
        QTest::newRow("101 scans") << photo << 101 << false << false;
        QTest::newRow("CMYK, 101 scans") << cmyk << 101 << false << false;
        QTest::newRow("101 scans behind stray bytes") << photo << 101 << true << false;
        // libjpeg reads on right after a length field below 2.
        const QByteArray afterStart = photo.left(2);
        const QByteArray behindEmptySegment =
            afterStart + QByteArray("\xFF\xE1\x00\x00", 4) + photo.mid(2);
        const QByteArray behindShortSegment =
            afterStart + QByteArray("\xFF\xFE\x00\x01", 4) + photo.mid(2);
        QTest::newRow("behind a segment of length 0") << behindEmptySegment << 0 << false << true;
        QTest::newRow("100 scans behind a segment of length 0")
            << behindEmptySegment << 100 << false << true;
        QTest::newRow("101 scans behind a segment of length 0")
            << behindEmptySegment << 101 << false << false;
        QTest::newRow("101 scans behind a segment of length 1")
            << behindShortSegment << 101 << false << false;
    }

    void jpegScanLimit()
    {
        QFETCH(QByteArray, progressive);
        QFETCH(int, scans);
        QFETCH(bool, strayBytes);
        QFETCH(bool, decodes);
        // The test's own count: entropy-coded data never holds 0xFF 0xDA.
        const QByteArray startOfScan("\xFF\xDA", 2);
        const int ownScans = int(progressive.count(startOfScan));
        QVERIFY(ownScans >= 2 && ownScans < 30);
        QByteArray jpeg = scans ? withRepeatedLastScan(progressive, scans - ownScans) : progressive;
        QCOMPARE(int(jpeg.count(startOfScan)), scans ? scans : ownScans);
        if (strayBytes) // not before the first, where they would spoil the header already
            for (qsizetype at = jpeg.indexOf(startOfScan, jpeg.indexOf(startOfScan) + 2); at >= 0;
                 at = jpeg.indexOf(startOfScan, at + 4))
                jpeg.insert(at, "~~");
        if (!decodes)
            QTest::ignoreMessage(QtInfoMsg,
                                 QRegularExpression("^JPEG refused: more than 100 scans"));
        const std::optional<DecodedImage> decoded = ImageCodec::decode(jpeg);
        QCOMPARE(bool(decoded), decodes);
        if (decoded)
            QCOMPARE(decoded->image.size(), QImage::fromData(progressive, "JPEG").size());
    }

    // Once the pixels are turned, the orientation entry they were turned by says upright, in its
    // own type, count and byte order; the rest of the block is kept byte for byte.
    void uprightExifBlock_data()
    {
        QTest::addColumn<QByteArray>("exif");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("inline SHORT") << exifWithOrientation(6) << exifWithOrientation(1);
        QTest::newRow("inline SHORT, big-endian")
            << exifWithOrientation(8, false) << exifWithOrientation(1, false);
        QTest::newRow("count 2") << exifWithOrientation(6, true, 2)
                                 << exifWithOrientation(1, true, 2);
        QTest::newRow("count 3, values out of line")
            << exifWithOrientation(6, true, 3) << exifWithOrientation(1, true, 3);
        QTest::newRow("count 3, big-endian")
            << exifWithOrientation(8, false, 3) << exifWithOrientation(1, false, 3);
        for (const bool littleEndian : {true, false}) {
            const char *order = littleEndian ? "" : ", big-endian";
            for (const auto &[type, name] :
                 {std::pair(TiffType::Long, "LONG"), std::pair(TiffType::Byte, "BYTE"),
                  std::pair(TiffType::SShort, "SSHORT"), std::pair(TiffType::SLong, "SLONG"),
                  std::pair(TiffType::SByte, "SBYTE")})
                QTest::addRow("%s%s", name, order) << exifWithOrientation(6, littleEndian, 1, type)
                                                   << exifWithOrientation(1, littleEndian, 1, type);
        }
        QTest::newRow("LONG, count 2, out of line")
            << exifWithOrientation(8, true, 2, TiffType::Long)
            << exifWithOrientation(1, true, 2, TiffType::Long);
    }

    void uprightExifBlock()
    {
        QFETCH(QByteArray, exif);
        QFETCH(QByteArray, expected);
        const auto decoded =
            ImageCodec::decode(ImageCodec::encodeJpeg(solid(40, 20, Qt::red), exif));
        QVERIFY(decoded);
        QCOMPARE(decoded->image.size(), QSize(20, 40)); // turned a quarter
        QCOMPARE(decoded->exif, expected);
    }

    // However the camera wrote its orientation, the kiosk turns the photo exactly once: the square
    // it writes says upright, so the strip made from it is the very strip of the standard's
    // inline SHORT. An entry that cannot say upright once rewritten is not honoured at all.
    void orientationFormsTurnOnce_data()
    {
        QTest::addColumn<QByteArray>("exif");
        QTest::addColumn<bool>("honoured"); // else: the strip of a photo without EXIF
        for (const bool littleEndian : {true, false}) {
            const char *order = littleEndian ? "" : ", big-endian";
            QTest::addRow("SHORT%s", order) << exifWithOrientation(6, littleEndian) << true;
            QTest::addRow("SHORT, count 2%s", order)
                << exifWithOrientation(6, littleEndian, 2) << true;
            for (const auto &[type, name] :
                 {std::pair(TiffType::Long, "LONG"), std::pair(TiffType::Byte, "BYTE"),
                  std::pair(TiffType::SShort, "SSHORT")})
                QTest::addRow("%s%s", name, order)
                    << exifWithOrientation(6, littleEndian, 1, type) << true;
        }
        QTest::newRow("SHORT, count 3, out of line") << exifWithOrientation(6, true, 3) << true;
        // libexif passes over an entry whose values lie outside the block to the next one.
        QByteArray behindBrokenEntry = exifWithOrientation(6);
        behindBrokenEntry[8] = 2; // entries; the first: tag 274, three SHORTs at offset 0xFFFF
        behindBrokenEntry.insert(10, QByteArray::fromHex("1201"
                                                         "0300"
                                                         "03000000"
                                                         "ffff0000"));
        QTest::newRow("SHORT behind an entry out of the block") << behindBrokenEntry << true;
        QTest::newRow("RATIONAL") << exifWithOrientation(6, true, 1, TiffType::Rational) << false;
        // libexif reads 6, the low 16 bits; the entry itself says no orientation.
        QTest::newRow("LONG 65542") << exifWithOrientation(65542, true, 1, TiffType::Long) << false;
        QTest::newRow("SHORT, count 0") << exifWithOrientation(6, true, 0) << false;
    }

    void orientationFormsTurnOnce()
    {
        QFETCH(QByteArray, exif);
        QFETCH(bool, honoured);
        constexpr qint64 width = 600;
        const QByteArray frame = ImageCodec::encodeJpeg(solid(600, 900, Qt::white));
        // Landscape: a quarter turn more or less shows in the strip.
        const QImage camera = syntheticPhoto(320, 180);
        QTemporaryDir dir;
        int runs = 0;
        // The square the kiosk writes of a camera photo with this EXIF block, and its strip.
        const auto squareAndStrip = [&](const QByteArray &block) {
            const QString run = QString::number(++runs);
            writeFile(dir.filePath(run + "-camera.jpg"), ImageCodec::encodeJpeg(camera, block));
            const QByteArray square = processImageInBackground(
                dir.filePath(run + "-camera.jpg"), dir.path(), run + "-square.jpg", width);
            return std::pair(square, readFile(createPhotoStrip({square}, frame, dir.path(),
                                                               run + "-strip.jpg", width)));
        };
        const auto [square, strip] = squareAndStrip(exif);
        QCOMPARE(strip, squareAndStrip(honoured ? exifWithOrientation(6) : QByteArray()).second);
        QCOMPARE(ExifOrientation::orientation(ExifOrientation::findExifBlock(square)), 1);
        if (honoured) // for contrast: the photo is turned
            QVERIFY(strip != squareAndStrip({}).second);
    }

    // Photos of distinct colours on a white frame: each lies twice where the geometry says.
    void strip_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<int>("photoCount");
        QTest::newRow("1200x1800, three photos") << QSize(1200, 1800) << 3;
        QTest::newRow("600x900, three photos") << QSize(600, 900) << 3;
        QTest::newRow("two photos: third window shows the frame") << QSize(1200, 1800) << 2;
        QTest::newRow("frame shorter than the last row") << QSize(1200, 1300) << 3;
        QTest::newRow("no photos: the frame re-encoded") << QSize(1200, 1800) << 0;
    }

    void strip()
    {
        QFETCH(QSize, frame);
        QFETCH(int, photoCount);
        const QColor colours[] = {QColor(200, 30, 30), QColor(30, 160, 40), QColor(40, 60, 210)};
        const StripGeometry g = StripGeometry::forWidth(frame.width());
        QByteArrayList photos;
        for (int i = 0; i < photoCount; ++i)
            photos.append(
                ImageCodec::encodeJpeg(solid(int(g.photoSide), int(g.photoSide), colours[i])));
        QTemporaryDir dir;

        const QString path = createPhotoStrip(
            photos, ImageCodec::encodeJpeg(solid(frame.width(), frame.height(), Qt::white)),
            dir.path(), QStringLiteral("1700000000999.jpg"), frame.width());
        QCOMPARE(path, dir.filePath("1700000000999.jpg"));
        const QByteArray bytes = readFile(path);
        const JpegStructure jpeg = JpegStructure::read(bytes);
        QVERIFY(jpeg.baseline && jpeg.jfif);
        QCOMPARE(jpeg.samplingFactors, (QList<int>{0x11, 0x11, 0x11}));
        const QImage strip = ImageCodec::decode(bytes)->image;
        QCOMPARE(strip.size(), frame);

        const int s = int(g.photoSide);
        for (int row = 0; row < 3; ++row) {
            const int top = int(g.rowY(row));
            const QColor inside = row < photoCount ? colours[row] : QColor(Qt::white);
            for (int x : {int(g.leftX), int(g.rightX)}) {
                const QList<QPoint> corners{
                    {x, top}, {x + s - 1, top}, {x, top + s - 1}, {x + s - 1, top + s - 1}};
                for (const QPoint &p : corners)
                    if (strip.rect().contains(p))
                        QVERIFY2(
                            near(strip.pixel(p), inside),
                            qPrintable(
                                QStringLiteral("row %1 at %2,%3").arg(row).arg(p.x()).arg(p.y())));
                // Just outside the window the frame shows.
                for (const QPoint &p : {QPoint(x - 1, top), QPoint(x + s, top), QPoint(x, top - 1)})
                    QVERIFY(near(strip.pixel(p), Qt::white));
            }
        }
    }

    void stripFailures_data()
    {
        QTest::addColumn<bool>("goodFrame");
        QTest::addColumn<bool>("goodPhoto");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("error");
        QTest::newRow("frame does not decode")
            << false << true << true << "Failed to decode the strip frame";
        QTest::newRow("photo does not decode")
            << true << false << true << "Failed to decode photo 2";
        QTest::newRow("strip folder missing") << true << true << false << "Cannot write";
    }

    void stripFailures()
    {
        QFETCH(bool, goodFrame);
        QFETCH(bool, goodPhoto);
        QFETCH(bool, writable);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QByteArray photo = ImageCodec::encodeJpeg(solid(253, 253, Qt::red));
        const QByteArray frame = goodFrame ? ImageCodec::encodeJpeg(solid(600, 900, Qt::white))
                                           : QByteArray("<html>not found</html>");
        const QString message = errorOf<ImageError>([&] {
            createPhotoStrip({photo, goodPhoto ? photo : photo.left(100)}, frame,
                             writable ? dir.path() : dir.filePath("gone"), "s.jpg", 600);
        });
        QVERIFY2(message.startsWith(error), qPrintable(message));
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    // Print software writes CMYK frames: they decode to the colours Qt's own JPEG reader gives.
    void decodesCmykJpeg()
    {
        QByteArray samples;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x)
                samples.append(char(x * 8))
                    .append(char(y * 10))
                    .append(char(255 - x * 8))
                    .append(char(255 - y * 4));
        const QByteArray jpeg = cmykJpeg(samples, 32, 24);
        const std::optional<DecodedImage> decoded = ImageCodec::decode(jpeg);
        QVERIFY(decoded);
        const QImage qtDecoded = QImage::fromData(jpeg, "JPEG");
        QCOMPARE(decoded->image.size(), qtDecoded.size());
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x)
                QVERIFY2(near(decoded->image.pixel(x, y), qtDecoded.pixelColor(x, y), 2),
                         qPrintable(QStringLiteral("pixel %1, %2").arg(x).arg(y)));
    }

    void decodesOtherFormats()
    {
        QTemporaryDir dir;
        QImage png(30, 20, QImage::Format_ARGB32);
        png.fill(QColor(10, 200, 30, 255));
        QVERIFY(png.save(dir.filePath("p.png")));
        const auto decoded = ImageCodec::decode(readFile(dir.filePath("p.png")));
        QVERIFY(decoded);
        QCOMPARE(decoded->image.size(), QSize(30, 20));
        QVERIFY(!ImageCodec::decode(QByteArray()));
        QVERIFY(!ImageCodec::decode(QByteArray(1000, '\xFF')));
    }
};

QTEST_GUILESS_MAIN(TestImagePipeline)
#include "tst_image_pipeline.moc"
