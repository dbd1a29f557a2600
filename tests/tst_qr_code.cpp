#include "booth_service_process.h"
#include "delivery/download_page_url.h"
#include "delivery/photo_upload.h"
#include "imaging/qr_symbol.h"
#include "qr_reader.h"
#include "quick_items.h"
#include "test_files.h"

#include <QAccessible>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <cmath>
#include <memory>
#include <optional>
#include <qcorotask.h>

Q_IMPORT_QML_PLUGIN(FennicPlugin)

namespace {

constexpr qreal quietMargin = 10;

bool isDarkPixel(QRgb pixel)
{
    return qGray(pixel) < 128;
}

// The smallest rectangle holding every dark pixel; empty when there is none.
QRect darkBounds(const QImage &picture)
{
    QRect bounds;
    for (int y = 0; y < picture.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (isDarkPixel(line[x]))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// Pixels that are neither black nor white: the blur of a module edge off the pixel grid. The
// scene graph's float arithmetic may leave an edge a hair off a pixel, which shifts a channel by
// a step or two; that is no blur.
int blurredPixels(const QImage &picture)
{
    int blurred = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            for (int channel : {qRed(line[x]), qGreen(line[x]), qBlue(line[x])}) {
                if (channel > 4 && channel < 251) {
                    ++blurred;
                    break;
                }
            }
        }
    }
    return blurred;
}

// A QrCode inside a holder item in a white offscreen window.
struct QrScene
{
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem *holder = nullptr;
    QQuickItem *qr = nullptr;

    explicit QrScene(QSize windowSize = {600, 600})
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Fennic\n"
                          "Window { color: \"white\"\n"
                          "  Item { objectName: \"holder\"; QrCode { objectName: \"qr\" } } }",
                          QUrl());
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        if (!window) {
            qWarning() << component.errorString();
            return;
        }
        window->resize(windowSize);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return;
        holder = findItem(window->contentItem(), QStringLiteral("holder"));
        qr = findItem(window->contentItem(), QStringLiteral("qr"));
    }

    bool isReady() const { return qr != nullptr; }
    qreal ratio() const { return window->effectiveDevicePixelRatio(); }
    // Device pixels per unit of the QR item: the window's ratio and the holder's scale.
    qreal itemRatio() const { return ratio() * holder->scale(); }

    void place(QPointF holderAt, QSizeF size, qreal squareSize, const QString &text)
    {
        holder->setPosition(holderAt);
        qr->setSize(size);
        qr->setProperty("squareSize", squareSize);
        qr->setProperty("text", text);
    }

    QImage grab() const { return window->grabWindow().convertToFormat(QImage::Format_RGB32); }

    // The drawn square, in device pixels of the grabbed picture.
    QRectF squareInPixels() const
    {
        const qreal side =
            std::min({qr->property("squareSize").toReal(), qr->width(), qr->height()});
        const QPointF corner =
            qr->mapToScene(QPointF((qr->width() - side) / 2, (qr->height() - side) / 2));
        return QRectF(corner * ratio(), QSizeF(side, side) * itemRatio());
    }
};

// What a drawn symbol looks like on the picture, checked against the drawing rules: square
// modules of one whole number of device pixels, as large as the square allows after its quiet
// margin, each one pixel-exact (only black and white), the symbol centred in the square.
struct DrawnSymbol
{
    QRect bounds;
    int moduleCount = 0;
    int modulePixels = 0;

    bool isModuleDark(const QImage &picture, int x, int y) const
    {
        return isDarkPixel(picture.pixel(bounds.left() + x * modulePixels + modulePixels / 2,
                                         bounds.top() + y * modulePixels + modulePixels / 2));
    }
};

std::optional<DrawnSymbol> checkDrawnSymbol(const QrScene &scene, const QImage &picture)
{
    DrawnSymbol drawn;
    drawn.moduleCount = scene.qr->property("moduleCount").toInt();
    drawn.bounds = darkBounds(picture);
    const QRectF square = scene.squareInPixels();
    const int expectedModule =
        int(std::floor((square.width() - 2 * quietMargin * scene.itemRatio()) / drawn.moduleCount));
    [&] {
        QVERIFY(drawn.moduleCount >= 21);
        QCOMPARE(blurredPixels(picture), 0);
        QCOMPARE(drawn.bounds.width(), drawn.bounds.height());
        QCOMPARE(drawn.bounds.width(), drawn.moduleCount * expectedModule);
        drawn.modulePixels = expectedModule;
        // Every module is one solid block: no gaps, no module of another size.
        for (int my = 0; my < drawn.moduleCount; ++my) {
            for (int mx = 0; mx < drawn.moduleCount; ++mx) {
                const QRect cell(drawn.bounds.left() + mx * expectedModule,
                                 drawn.bounds.top() + my * expectedModule, expectedModule,
                                 expectedModule);
                const bool dark = isDarkPixel(picture.pixel(cell.topLeft()));
                for (int y = cell.top(); y <= cell.bottom(); ++y) {
                    const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
                    for (int x = cell.left(); x <= cell.right(); ++x) {
                        if (isDarkPixel(line[x]) != dark)
                            QFAIL(qPrintable(
                                QStringLiteral("module %1,%2 is not one block").arg(mx).arg(my)));
                    }
                }
            }
        }
        // The quiet margin: at least the margin on each side, what is left split evenly.
        const qreal left = drawn.bounds.left() - square.left();
        const qreal right = square.right() - (drawn.bounds.right() + 1);
        const qreal top = drawn.bounds.top() - square.top();
        const qreal bottom = square.bottom() - (drawn.bounds.bottom() + 1);
        const qreal margin = quietMargin * scene.itemRatio();
        for (qreal side : {left, right, top, bottom})
            QVERIFY2(side >= margin - 0.5, qPrintable(QString::number(side)));
        QVERIFY(std::abs(left - right) <= 1);
        QVERIFY(std::abs(top - bottom) <= 1);
    }();
    if (QTest::currentTestFailed())
        return std::nullopt;
    return drawn;
}

QString repeated(const QString &piece, int length)
{
    QString text;
    while (text.size() < length)
        text += piece;
    text.truncate(length);
    return text;
}

const QString typicalAddress = QStringLiteral("https://booth.example.com/4711/1700000000000.jpg");

} // namespace

class TestQrCode : public QObject
{
    Q_OBJECT

private slots:
    // The drawn symbol read back by a real decoder gives the text's UTF-8 bytes, in the
    // smallest version that holds them at level L.
    void decodesToItsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("squareSize");
        QTest::addColumn<int>("moduleCount");

        QTest::newRow("download address") << typicalAddress << 300.0 << 29;
        QTest::newRow("non-ASCII in byte mode")
            << QStringLiteral("https://booth.example.com/Hochzeit Müller/Åsa – 写真 🎉.jpg") << 300.0
            << 33;
        // Version 1 at level L holds 17 bytes (at level M only 14).
        QTest::newRow("17 bytes, version 1") << QStringLiteral("https://a.bc/1/2j") << 300.0 << 21;
        QTest::newRow("18 bytes, version 2") << QStringLiteral("https://a.bc/1/2jp") << 300.0 << 25;
        QTest::newRow("1000 bytes, version 22")
            << repeated(QStringLiteral("https://booth.example.com/event/"), 1000) << 600.0 << 105;
        QTest::newRow("longest text, version 40")
            << repeated(QStringLiteral("0123456789abcdef"), int(maxQrSymbolBytes)) << 1000.0 << 177;
    }
    void decodesToItsText()
    {
        QFETCH(QString, text);
        QFETCH(qreal, squareSize);
        QFETCH(int, moduleCount);
        const int side = int(squareSize) + 100;
        QrScene scene({side, side});
        QVERIFY(scene.isReady());
        scene.place({0, 0}, {qreal(side), qreal(side)}, squareSize, text);
        QCOMPARE(scene.qr->property("moduleCount").toInt(), moduleCount);

        const QImage picture = scene.grab();
        QVERIFY(checkDrawnSymbol(scene, picture));
        QCOMPARE(decodeQr(picture), QList<QByteArray>{text.toUtf8()});
    }

    // Level L is kept where the version has room for a higher one, read from the format bits
    // drawn beside the top-left finder pattern.
    void keepsLevelLowWhereRoomIsLeft()
    {
        QrScene scene;
        QVERIFY(scene.isReady());
        // 19 bytes need version 2, which would hold them at level Q too.
        scene.place({0, 0}, {400, 400}, 300, QStringLiteral("https://a.bc/12/3jp"));
        const QImage picture = scene.grab();
        const std::optional<DrawnSymbol> drawn = checkDrawnSymbol(scene, picture);
        QVERIFY(drawn);
        QCOMPARE(drawn->moduleCount, 25);
        // The level's two bits, masked with 1 and 0, sit in row 8 at columns 0 and 1:
        // L gives dark, dark (M dark, light; Q light, dark; H light, light).
        QVERIFY(drawn->isModuleDark(picture, 0, 8));
        QVERIFY(drawn->isModuleDark(picture, 1, 8));
        QCOMPARE(decodeQr(picture), QList<QByteArray>{"https://a.bc/12/3jp"});
    }

    // Nothing is drawn for a text no symbol holds or for no text; hostile lengths end at once.
    void drawsNothingWithoutASymbol_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("one byte past version 40") << QString(maxQrSymbolBytes + 1, QChar(u'x'));
        QTest::newRow("few letters, too many UTF-8 bytes")
            << QString(maxQrSymbolBytes / 2 + 1, QChar(u'é'));
        QTest::newRow("ten million letters") << QString(10'000'000, QChar(u'é'));
    }
    void drawsNothingWithoutASymbol()
    {
        QFETCH(QString, text);
        QrScene scene;
        QVERIFY(scene.isReady());
        scene.place({0, 0}, {400, 400}, 300, typicalAddress);
        QVERIFY(darkBounds(scene.grab()).isValid());

        QSignalSpy countChanges(scene.qr, SIGNAL(moduleCountChanged()));
        scene.qr->setProperty("text", text);
        QCOMPARE(scene.qr->property("moduleCount").toInt(), 0);
        QCOMPARE(countChanges.size(), 1);
        const QImage picture = scene.grab();
        QVERIFY(!darkBounds(picture).isValid());
        QVERIFY(decodeQr(picture).isEmpty());
        QVERIFY(encodeQrSymbol(text).isEmpty());
    }

    // The square is min(squareSize, width, height), centred in the item, wherever the item
    // lands, also off the pixel grid.
    void fitsTheSquareToItsBox_data()
    {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<qreal>("squareSize");
        QTest::addColumn<qreal>("holderScale");

        QTest::newRow("square 300 in a larger box")
            << QPointF(0, 0) << QSizeF(500, 400) << 300.0 << 1.0;
        QTest::newRow("box narrower than the square")
            << QPointF(20, 10) << QSizeF(200, 350) << 300.0 << 1.0;
        QTest::newRow("box lower than the square")
            << QPointF(0, 0) << QSizeF(450, 150) << 300.0 << 1.0;
        QTest::newRow("square 280") << QPointF(0, 0) << QSizeF(300, 300) << 280.0 << 1.0;
        QTest::newRow("off the pixel grid")
            << QPointF(10.37, 3.5) << QSizeF(301.3, 299.6) << 300.0 << 1.0;
        // A screen's layout shrunk to fit a window smaller than the kiosk's screen.
        QTest::newRow("in a layout scaled to 0.83")
            << QPointF(7.2, 11) << QSizeF(300, 300) << 300.0 << 0.83;
        QTest::newRow("in a layout scaled to 1.5")
            << QPointF(0, 0) << QSizeF(300, 300) << 280.0 << 1.5;
    }
    void fitsTheSquareToItsBox()
    {
        QFETCH(QPointF, at);
        QFETCH(QSizeF, size);
        QFETCH(qreal, squareSize);
        QFETCH(qreal, holderScale);
        QrScene scene;
        QVERIFY(scene.isReady());
        scene.holder->setTransformOrigin(QQuickItem::TopLeft);
        scene.holder->setScale(holderScale);
        scene.place(at, size, squareSize, typicalAddress);
        const QImage picture = scene.grab();
        const std::optional<DrawnSymbol> drawn = checkDrawnSymbol(scene, picture);
        QVERIFY(drawn);
        QCOMPARE(decodeQr(picture), QList<QByteArray>{typicalAddress.toUtf8()});
    }

    // At squareSize 300 the modules take what the 10 px margins leave, in whole pixels: the
    // margin is 10 plus half of the rest, which is less than one module per side.
    void quietMarginAtTheUsualSize()
    {
        QrScene scene;
        QVERIFY(scene.isReady());
        scene.place({0, 0}, {300, 300}, 300, typicalAddress);
        const QImage picture = scene.grab();
        const std::optional<DrawnSymbol> drawn = checkDrawnSymbol(scene, picture);
        QVERIFY(drawn);
        const qreal ratio = scene.ratio();
        // The second run of this test sets a scale factor: it must reach the window.
        if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
            QCOMPARE(ratio, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
        QCOMPARE(drawn->moduleCount, 29);
        QCOMPARE(drawn->modulePixels, int(std::floor(280 * ratio / 29)));
        const int rest = int(std::round(300 * ratio)) - 29 * drawn->modulePixels;
        const int margin = int(10 * ratio) + (rest - int(20 * ratio)) / 2;
        QVERIFY(drawn->bounds.left() == margin || drawn->bounds.left() == margin + 1);
        QCOMPARE(drawn->bounds.top(), drawn->bounds.left());
    }

    // A new text, a new square size or a moved ancestor is drawn anew, still on whole pixels.
    void redrawsWhatChanged()
    {
        QrScene scene;
        QVERIFY(scene.isReady());
        scene.place({0, 0}, {400, 400}, 300, typicalAddress);
        QCOMPARE(decodeQr(scene.grab()), QList<QByteArray>{typicalAddress.toUtf8()});

        const QString other = QStringLiteral("https://booth.example.com/88/1700000000001.jpg");
        scene.qr->setProperty("text", other);
        QImage picture = scene.grab();
        QVERIFY(checkDrawnSymbol(scene, picture));
        QCOMPARE(decodeQr(picture), QList<QByteArray>{other.toUtf8()});

        scene.qr->setProperty("squareSize", 200.0);
        picture = scene.grab();
        QVERIFY(checkDrawnSymbol(scene, picture));
        QVERIFY(darkBounds(picture).width() <= 180 * scene.ratio());

        scene.holder->setPosition({33.3, 17.7});
        picture = scene.grab();
        QVERIFY(checkDrawnSymbol(scene, picture));
        QCOMPARE(decodeQr(picture), QList<QByteArray>{other.toUtf8()});
    }

    // A square too small for one device pixel per module draws nothing rather than a symbol
    // that spills over its margin.
    void tooSmallASquareDrawsNothing()
    {
        QrScene scene;
        QVERIFY(scene.isReady());
        scene.place({0, 0}, {400, 400}, 20 + 28.0 / scene.ratio(), typicalAddress);
        QVERIFY(!darkBounds(scene.grab()).isValid());
        scene.qr->setProperty("squareSize", 20 + 29.0 / scene.ratio());
        QVERIFY(checkDrawnSymbol(scene, scene.grab()));
    }

    void hasAnAccessibleName()
    {
        QrScene scene;
        QVERIFY(scene.isReady());
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(scene.qr);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("qr code"));
    }

    // The download page's address: one path segment each for the id and the file name, encoded
    // as the upload encodes them.
    void downloadPageUrl_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("expected");

        const QString base = QStringLiteral("https://booth.example.com");
        const QString name = QStringLiteral("1700000000000.jpg");
        QTest::newRow("ordinary id") << base << "4711" << name << base + "/4711/" + name;
        QTest::newRow("base with a trailing slash") << base + "/"
                                                    << "4711" << name << base + "/4711/" + name;
        QTest::newRow("base with a path and a port")
            << QStringLiteral("http://127.0.0.1:8787/booth/") << "ev-1_a.b" << name
            << "http://127.0.0.1:8787/booth/ev-1_a.b/" + name;
        QTest::newRow("space") << base << "my event" << name << base + "/my%20event/" + name;
        QTest::newRow("slash") << base << "a/b" << name << base + "/a%2Fb/" + name;
        QTest::newRow("question mark and hash")
            << base << "a?b#c" << name << base + "/a%3Fb%23c/" + name;
        QTest::newRow("percent") << base << "100%" << name << base + "/100%25/" + name;
        QTest::newRow("non-ASCII") << base << "Müller"
                                   << "Åsa.jpg" << base + "/M%C3%BCller/%C3%85sa.jpg";
        // Kept for the upload, never shown to every guest's phone.
        QTest::newRow("user and password in the base")
            << QStringLiteral("https://kiosk:s3cret@booth.example.com") << "4711" << name
            << base + "/4711/" + name;
        QTest::newRow("user name in the base, with a port and a path")
            << QStringLiteral("http://kiosk@127.0.0.1:8787/booth") << "4711" << name
            << "http://127.0.0.1:8787/booth/4711/" + name;
        QTest::newRow("dot-dot id") << base << ".." << name << QString();
        QTest::newRow("dot id") << base << "." << name << QString();
        QTest::newRow("empty id") << base << "" << name << QString();
        QTest::newRow("dot-dot file name") << base << "4711"
                                           << ".." << QString();
        QTest::newRow("not a web address") << "file:///tmp"
                                           << "4711" << name << QString();
        QTest::newRow("no base") << ""
                                 << "4711" << name << QString();
    }
    void downloadPageUrl()
    {
        QFETCH(QString, base);
        QFETCH(QString, id);
        QFETCH(QString, fileName);
        QFETCH(QString, expected);
        QCOMPARE(::downloadPageUrl(QUrl(base), id, fileName), expected);
    }

    // The whole way: a strip uploaded to the reference booth service, its address drawn as a
    // QR code, the code read back by a decoder, and the page it names is the strip's.
    void theDecodedCodeOpensTheUploadedStripsPage()
    {
        QTemporaryDir folder;
        BoothServiceProcess service(BOOTH_SERVICE_BINARY,
                                    {"--data", folder.filePath("data"), "--port", "0"});
        QVERIFY2(service.isRunning(), qPrintable(service.errorOutput()));
        const QString strip = folder.filePath("1700000000000.jpg");
        writeFile(strip, solidJpeg(60, 180));

        QNetworkAccessManager network;
        const QUrl base = service.url();
        QVERIFY(QCoro::waitFor(
            putPhotoFile(&network, base, QStringLiteral("ev-42"), "1700000000000.jpg", strip)));

        QrScene scene;
        QVERIFY(scene.isReady());
        scene.place({0, 0}, {400, 400}, 300,
                    ::downloadPageUrl(base, QStringLiteral("ev-42"), "1700000000000.jpg"));
        const QList<QByteArray> decoded = decodeQr(scene.grab());
        QCOMPARE(decoded.size(), 1);
        const QUrl page = QUrl::fromEncoded(decoded.first(), QUrl::StrictMode);
        QCOMPARE(page.path(), QStringLiteral("/ev-42/1700000000000.jpg"));

        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(page)));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY(reply->readAll().contains("1700000000000.jpg"));
    }
};

QTEST_MAIN(TestQrCode)
#include "tst_qr_code.moc"
