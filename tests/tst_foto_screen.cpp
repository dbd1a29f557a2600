#include "camera/simulated_camera_device.h"
#include "idle_camera_device.h"
#include "kiosk_fixture.h"
#include "navigation_requests.h"
#include "quick_items.h"
#include "screens/foto_screen_state.h"
#include "synthetic_photo.h"
#include "test_files.h"

#include <QDir>
#include <QPainter>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <cmath>
#include <memory>
#include <qcorotask.h>

Q_IMPORT_QML_PLUGIN(FennicPlugin)

namespace {

const QUrl fotoScreenUrl(QStringLiteral("qrc:/Fennic/FotoScreen.qml"));

// The real capture screen in a window of the kiosk's size.
struct ShownFotoScreen
{
    explicit ShownFotoScreen(AppContext &context)
    {
        context.attachTo(view.engine());
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1280, 720);
        view.setSource(fotoScreenUrl);
        view.show();
    }

    // Shown, and its first frame drawn: the screen has emptied the capture model.
    bool waitForFirstFrame()
    {
        if (!QTest::qWaitForWindowExposed(&view) || (frames.isEmpty() && !frames.wait()))
            return false;
        QCoreApplication::processEvents(); // the screen hears of the frame after it is drawn
        return true;
    }

    QQuickItem *item(const QString &name) const { return findItem(view.rootObject(), name); }
    QQuickItem *camera() const
    {
        return view.rootObject()->property("camera").value<QQuickItem *>();
    }
    // What small frame `number` (1 to 3) shows: its photo's address, or empty for its number.
    QUrl shownPhoto(int number) const
    {
        QQuickItem *frame = item(QStringLiteral("smallFrame%1").arg(number));
        QQuickItem *photo = findItem(frame, QStringLiteral("smallFramePhoto"));
        QQuickItem *digit = findItem(frame, QStringLiteral("smallFrameNumber"));
        if (!photo->isVisible() && digit->isVisible() &&
            digit->property("text").toString() == QString::number(number))
            return {};
        return photo->isVisible() && !digit->isVisible() ? photo->property("source").toUrl()
                                                         : QUrl(QStringLiteral("invalid:"));
    }

    QQuickView view;
    QSignalSpy frames{&view, &QQuickWindow::frameSwapped};
};

// A camera photo (16:9) whose outer bands left and right are pure red: a square cut from its
// centre shows no red.
QString writeCameraPhoto(const QString &folder, int number)
{
    QImage photo = syntheticPhoto(1600, 900, quint32(number));
    QPainter painter(&photo);
    painter.fillRect(0, 0, 350, 900, Qt::red);
    painter.fillRect(1250, 0, 350, 900, Qt::red);
    painter.end();
    const QString path = QStringLiteral("%1/%2.jpg").arg(folder).arg(1700000000000 + number);
    writeFile(path, cameraJpeg(photo));
    return path;
}

// Cameras that are listed but fail to open, as one in use by another application does.
class CamerasInUse : public CameraProvider
{
public:
    QCoro::Task<QList<CameraDescription>> availableCameras() const override
    {
        co_return QList<CameraDescription>{{"booth", "Booth camera"}};
    }
    std::unique_ptr<CameraDevice> createDevice(const CameraDescription &,
                                               const QString &) const override
    {
        return std::make_unique<IdleCameraDevice>(
            CameraError(3, "The camera is in use by another application."));
    }
};

// The item's bounds on the screen, after every scaling of its ancestors.
QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

bool isRed(const QColor &colour)
{
    return colour.red() > 200 && colour.green() < 60 && colour.blue() < 60;
}

} // namespace

class TestFotoScreen : public QObject
{
    Q_OBJECT

private slots:
    // The series' lists are process-wide: each test starts with a new series.
    void init() { FotoModel().clearModel(); }

    // The photos fill the small frames 1, 2, 3 in order as the camera returns their files, each
    // cut to the frame's centred square, while the one camera view keeps running.
    void framesFillWithThePhotos()
    {
        KioskFixture kiosk;
        FotoModel *fotos = kiosk.context->fotoModel();
        fotos->setCameraSize(QSizeF(1280, 720));
        ShownFotoScreen screen(*kiosk.context);
        QVERIFY(screen.waitForFirstFrame());
        QTRY_COMPARE(screen.item("fotoBackground")->property("status").toInt(), 1); // Ready

        QQuickItem *large = screen.item("largeFrame");
        QCOMPARE(QSizeF(large->width(), large->height()), QSizeF(600, 600));
        QQuickItem *column = screen.item("smallFrames");
        QCOMPARE(column->height(), 600.0);
        QCOMPARE(column->mapToScene({}).y(), large->mapToScene({}).y());
        QCOMPARE(screen.item("smallFrame1")->width(), 520.0 / 3);
        const QColor primary("#EA898F");
        for (int number = 1; number <= 3; ++number) {
            QCOMPARE(screen.shownPhoto(number), QUrl());
            QQuickItem *frame = screen.item(QStringLiteral("smallFrame%1").arg(number));
            QCOMPARE(findItem(frame, "smallFrameNumber")->property("color").value<QColor>(),
                     primary);
        }

        const QPointer<QQuickItem> camera = screen.camera();
        QVERIFY(camera);
        QCOMPARE(QSizeF(camera->width(), camera->height()), QSizeF(600, 600));
        QQuickItem *cameraHolder = camera->parentItem();
        const QString photoFolder = kiosk.dir.filePath("photos");
        QVERIFY(QDir().mkpath(photoFolder));
        const QString screenshots = qEnvironmentVariable("FENNIC_SCREENSHOTS");
        QList<QUrl> photos;
        for (int taken = 1; taken <= 3; ++taken) {
            // Not in the camera's picture folder, which the camera view empties when it opens.
            const QString path = writeCameraPhoto(photoFolder, taken);
            photos << QUrl::fromLocalFile(path);
            fotos->addImagePath(path);
            for (int number = 1; number <= 3; ++number)
                QCOMPARE(screen.shownPhoto(number), number <= taken ? photos[number - 1] : QUrl());
            QCOMPARE(screen.camera(), camera.data());
            QVERIFY(camera && camera->parentItem() == cameraHolder);

            QQuickItem *frame = screen.item(QStringLiteral("smallFrame%1").arg(taken));
            QQuickItem *photo = findItem(frame, "smallFramePhoto");
            QTRY_COMPARE(photo->property("status").toInt(), 1); // Ready
            const QImage shot = screen.view.grabWindow();
            const QRectF box = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
            for (qreal x : {box.left() + 3, box.right() - 3})
                QVERIFY2(
                    !isRed(shot.pixelColor(QPointF(x, box.center().y()).toPoint())),
                    qPrintable(QStringLiteral("photo %1 is not cut to its centre").arg(taken)));
            if (!screenshots.isEmpty())
                shot.save(screenshots + QStringLiteral("/foto-screen-%1-photos.png").arg(taken));
        }
        fotos->addImage("processed"); // the workers' results change nothing on this screen
        QCOMPARE(screen.shownPhoto(3), photos[2]);
        QCOMPARE(screen.camera(), camera.data());
    }

    void backgroundIsTheStartPicture_data()
    {
        QTest::addColumn<bool>("booked");
        QTest::newRow("event with a start picture") << true;
        QTest::newRow("no start picture saved") << false;
    }

    void backgroundIsTheStartPicture()
    {
        QFETCH(bool, booked);
        KioskFixture kiosk;
        DataModel *event = kiosk.context->dataModel();
        if (booked)
            QVERIFY(QCoro::waitFor(event->downloadSettings(QStringLiteral("1234"))));
        QCOMPARE(event->startImageSaved(), booked);
        ShownFotoScreen screen(*kiosk.context);
        const QUrl expected =
            booked ? QUrl::fromLocalFile(event->path(Path::settings) + "/Start.jpg")
                   : QUrl::fromLocalFile(QString(KIOSK_ASSETS) + "/default_start.jpg");
        QCOMPARE(screen.item("fotoBackground")->property("source").toUrl(), expected);
        QTRY_COMPARE(screen.item("fotoBackground")->property("status").toInt(), 1); // Ready
    }

    void cameraViewScale_data()
    {
        QTest::addColumn<QSizeF>("preview"); // empty: no camera at booking
        QTest::addColumn<qreal>("scale");
        QTest::newRow("1280 x 720") << (QSizeF(1280, 720)) << 720.0 / 1070;
        QTest::newRow("height 1070") << (QSizeF(1900, 1070)) << 1.0;
        QTest::newRow("1920 x 1080, not magnified") << (QSizeF(1920, 1080)) << 1.0;
        QTest::newRow("3840 x 2160, not magnified") << (QSizeF(3840, 2160)) << 1.0;
        QTest::newRow("no camera at booking") << QSizeF() << 1.0;
    }

    // The camera view is drawn at preview height / 1070, at most at its layout size, fixed when
    // the screen opens.
    void cameraViewScale()
    {
        QFETCH(QSizeF, preview);
        QFETCH(qreal, scale);
        KioskFixture kiosk;
        FotoModel *fotos = kiosk.context->fotoModel();
        if (!preview.isEmpty())
            fotos->setCameraSize(preview);
        QQmlEngine engine;
        kiosk.context->attachTo(&engine);
        QQmlComponent component(&engine, fotoScreenUrl);
        std::unique_ptr<QObject> page(component.create());
        QVERIFY2(page, qPrintable(component.errorString()));
        auto *camera = page->property("camera").value<QQuickItem *>();
        QVERIFY(camera);
        QCOMPARE(camera->scale(), scale);
        fotos->setCameraSize(QSizeF(4000, 3000));
        QCOMPARE(camera->scale(), scale);
    }

    // Whatever the camera's size, the camera view stays inside the large frame: the close
    // control (after a camera error the guest's only way out), the message bar, the texts over
    // the preview, and the whole square that the photo keeps, as the preview shows it.
    void cameraViewStaysInsideTheLargeFrame_data()
    {
        QTest::addColumn<QSize>("cameraSize");
        QTest::addColumn<bool>("opens"); // false: the camera is in use, its error is shown
        QTest::newRow("3840 x 2160") << QSize(3840, 2160) << true;
        QTest::newRow("4096 x 2160") << QSize(4096, 2160) << true;
        QTest::newRow("1920 x 1080") << QSize(1920, 1080) << true;
        QTest::newRow("1280 x 720") << QSize(1280, 720) << true;
        QTest::newRow("3840 x 2160, camera in use") << QSize(3840, 2160) << false;
    }

    void cameraViewStaysInsideTheLargeFrame()
    {
        QFETCH(QSize, cameraSize);
        QFETCH(bool, opens);
        KioskFixture kiosk;
        if (opens)
            kiosk.context->setCameraProvider(std::make_unique<SimulatedCameraProvider>(
                SimulatedCameraDevice::Options{.size = cameraSize,
                                               .openDelay = std::chrono::milliseconds(10),
                                               .previewFramesPerSecond = 5}));
        else
            kiosk.context->setCameraProvider(std::make_unique<CamerasInUse>());
        kiosk.context->fotoModel()->setCameraSize(cameraSize); // as the booking found it
        ShownFotoScreen screen(*kiosk.context);
        QVERIFY(screen.waitForFirstFrame());
        QTRY_VERIFY(screen.item("closeButton")->isVisible());
        if (opens)
            QTRY_VERIFY(screen.item("previewSquare")->isVisible());
        else
            QTRY_VERIFY(screen.item("messageBar")->isVisible());

        const QRectF frame = sceneRect(screen.item("largeFrame")).adjusted(-0.5, -0.5, 0.5, 0.5);
        for (const char *name : {"closeButton", "messageBar", "getReadyText", "processingOverlay",
                                 "cameraUnavailable", "previewSquare"}) {
            const QRectF shown = sceneRect(screen.item(name));
            QVERIFY2(frame.contains(shown),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4 x %5 leaves the large frame")
                                    .arg(name)
                                    .arg(shown.x())
                                    .arg(shown.y())
                                    .arg(shown.width())
                                    .arg(shown.height())));
        }
        if (opens) {
            // The preview covers its square with the frame's centre at full height: the square
            // the photo keeps. (The preview frames are smaller than the photos, their height
            // rounded: the same shape within a pixel.)
            QQuickItem *square = screen.item("previewSquare");
            QQuickItem *preview = screen.item("preview");
            QCOMPARE(square->width(), square->height());
            const qreal side = square->height();
            const auto shown = [preview] { return preview->property("contentRect").toRectF(); };
            QTRY_VERIFY(shown().width() > side); // the first frame has arrived
            QCOMPARE(shown().height(), side);
            QCOMPARE(shown().center(), QPointF(side / 2, side / 2));
            QVERIFY(std::abs(shown().width() / side -
                             qreal(cameraSize.width()) / cameraSize.height()) < 0.01);
        } else {
            QCOMPARE(screen.item("messageText")->property("text").toString(),
                     QString("Camera Error: The camera is in use by another application."));
            QSignalSpy navigation(kiosk.context->navigator(), &Navigator::navigationRequested);
            QQuickItem *close = screen.item("closeButton");
            QTest::mouseClick(&screen.view, Qt::LeftButton, {},
                              sceneRect(close).center().toPoint());
            QTRY_COMPARE(requestsOf(navigation), QStringList{"StartScreen PageRoute"});
        }
    }

    // The model is emptied once, by the first frame drawn, not when the screen is created and
    // not by later frames.
    void modelIsClearedAfterTheFirstFrame()
    {
        KioskFixture kiosk;
        FotoModel *fotos = kiosk.context->fotoModel();
        fotos->addImagePath("/old/photo.jpg");
        fotos->addImage("old bytes");
        FotoScreenState foto;
        foto.attach(kiosk.context.get());
        QQuickWindow window;
        foto.setWindow(&window);
        QCOMPARE(fotos->imagePathList(), QStringList{"/old/photo.jpg"});
        QCOMPARE(foto.photos(), QList<QUrl>{QUrl::fromLocalFile("/old/photo.jpg")});

        QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
        window.resize(200, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(fotos->imagePathList().isEmpty());
        QVERIFY(fotos->imageBytesList().isEmpty());
        QVERIFY(foto.photos().isEmpty()); // the small frames show their numbers again

        fotos->addImagePath("/new/photo.jpg");
        const qsizetype framesSoFar = frames.size();
        window.update();
        QTRY_VERIFY(frames.size() > framesSoFar);
        QCoreApplication::processEvents();
        QCOMPARE(fotos->imagePathList(), QStringList{"/new/photo.jpg"});
    }
};

QTEST_MAIN(TestFotoScreen)
#include "tst_foto_screen.moc"
