#include "app/app_context.h"
#include "app/navigator.h"
#include "booth_service_process.h"
#include "camera/camera_device.h"
#include "fake_http_server.h"
#include "idle_camera_device.h"
#include "provider/data_model.h"
#include "qm_bytes.h"
#include "quick_items.h"
#include "root_view.h"
#include "screens/launch_form_state.h"
#include "screens/widget/updater_widget_state.h"
#include "test_files.h"
#include "update/release_update_client.h"
#include "utility/kiosk_language.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

Q_IMPORT_QML_PLUGIN(FennicPlugin)

using namespace std::chrono_literals;

namespace {

struct CatalogMessage
{
    QString context;
    QString source;
    QString translation;
};

// The shipped catalog's finished messages.
QList<CatalogMessage> finishedMessages(const QString &language)
{
    QFile file(QStringLiteral(CATALOG_FOLDER "/fennic_%1.ts").arg(language));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    QList<CatalogMessage> messages;
    QXmlStreamReader xml(&file);
    QString context, source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            const bool finished = xml.attributes().value("type").isEmpty();
            const QString translation = xml.readElementText();
            if (finished)
                messages.append({context, source, translation});
        }
    }
    return messages;
}

// What the screens may show in one language: each of its catalog's texts (each source text
// for English), whole, with any "%1" standing for some text, as written or in upper case.
class ShownTexts
{
public:
    explicit ShownTexts(const QString &language)
    {
        if (language == KioskLanguage::sourceLanguage()) {
            // The catalogs share their source texts: any one of them lists the kiosk's own.
            for (const CatalogMessage &message : finishedMessages(QStringLiteral("de")))
                add(message.source);
        } else {
            for (const CatalogMessage &message : finishedMessages(language))
                add(message.translation);
        }
    }

    bool isEmpty() const { return m_patterns.isEmpty(); }
    bool contains(const QString &text) const
    {
        return std::any_of(
            m_patterns.cbegin(), m_patterns.cend(),
            [&text](const QRegularExpression &p) { return p.match(text).hasMatch(); });
    }

private:
    void add(const QString &text)
    {
        for (const QString &form : {text, text.toUpper()}) {
            QStringList pieces = form.split(QStringLiteral("%1"));
            for (QString &piece : pieces)
                piece = QRegularExpression::escape(piece);
            const QString pattern = pieces.join(QStringLiteral(".+"));
            m_patterns.append(QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                                 QRegularExpression::DotMatchesEverythingOption));
        }
    }

    QList<QRegularExpression> m_patterns;
};

// One camera, which fails to open as a camera in use by another program does, with `description`
// as its driver's words.
class BusyCameras : public CameraProvider
{
public:
    explicit BusyCameras(QString description) : m_description(std::move(description)) {}

    QCoro::Task<QList<CameraDescription>> availableCameras() const override
    {
        co_return QList<CameraDescription>{{"booth", "Booth camera", QSize(1920, 1080)}};
    }
    std::unique_ptr<CameraDevice> createDevice(const CameraDescription &,
                                               const QString &) const override
    {
        return std::make_unique<IdleCameraDevice>(CameraError(3, m_description));
    }

private:
    QString m_description;
};

// Whether `item` lies in the window's overlay (a popup over the page) rather than on the page.
bool inOverlay(const QQuickItem *item)
{
    for (; item; item = item->parentItem())
        if (item->inherits("QQuickOverlay"))
            return true;
    return false;
}

// Every text under `root`, shown or not, depth first.
QList<QQuickItem *> findTexts(QQuickItem *root)
{
    QList<QQuickItem *> texts;
    if (root->inherits("QQuickText"))
        texts << root;
    for (QQuickItem *child : root->childItems())
        texts << findTexts(child);
    return texts;
}

// The visible texts under `root`, depth first.
void visibleTexts(QQuickItem *root, QList<QQuickItem *> &texts)
{
    if (!root->isVisible() || root->opacity() == 0)
        return;
    if (root->inherits("QQuickText") && !root->property("text").toString().isEmpty())
        texts << root;
    for (QQuickItem *child : root->childItems())
        visibleTexts(child, texts);
}

QString describe(const QRectF &r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The reference booth service with its demo event (booking number 1234) and a release 1.1.0
// of the kiosk, which runs 1.0.0; the kiosk's folders in a temporary folder, the simulated
// camera, and the real root view in a window of the row's size. The capture screen holds
// "Get ready!" and a message stays on its bar: the test decides when to go on.
struct LanguageKiosk
{
    explicit LanguageKiosk(QSize size)
    {
        for (const QString &folder : {hotFolder, temp})
            QDir().mkpath(folder);
        service.emplace(BOOTH_SERVICE_BINARY,
                        QStringList{"--data", dir.filePath("service"), "--assets", KIOSK_ASSETS,
                                    "--seed-demo", "--release-tag", "1.1.0"});
        AppConfig config;
        config.initPath = dir.filePath("orders/");
        config.temporaryPicturePath = temp;
        config.timeoutSecondsQrScreen = 600;
        config.timeoutSecondsNoQrScreen = 600;
        KioskSettings settings;
        settings.settingsBaseUrl = service->url();
        settings.photoBaseUrl = service->url();
        settings.internetProbeUrl = service->url("/");
        settings.hotFolder = hotFolder;
        settings.assetsFolder = KIOSK_ASSETS;
        settings.camera = "simulated";
        settings.version = "1.0.0";
        settings.release = {.apiUrl = service->url(),
                            .siteUrl = service->url(),
                            .owner = "fennic-kiosk",
                            .repo = "TrovikSoftUpdater"};
        settings.downloadsFolder = dir.filePath("Downloads");
        QDir().mkpath(settings.downloadsFolder);
        context = std::make_unique<AppContext>(config, settings);
        context->setCaptureTimings({.getReady = 10min,
                                    .pause = 10ms,
                                    .firstTick = 20ms,
                                    .betweenPhotos = 30ms,
                                    .laterTick = 15ms,
                                    .flashRise = 20ms,
                                    .messageBar = 10min,
                                    .cameraRetry = 10min});
        view = std::make_unique<RootView>(context.get(), size);
    }

    QQuickItem *item(const QString &screen, const QString &name) const
    {
        return view->item(screen, name);
    }
    void click(const QString &screen, const QString &name) const
    {
        QQuickItem *target = item(screen, name);
        QVERIFY2(target, qPrintable(screen + " has no " + name));
        view->click(target);
    }
    // Whether the pictures on the page (background, strip, start picture) have loaded.
    bool picturesShown(const QString &screen) const
    {
        for (const char *name :
             {"backgroundPicture", "stripPicture", "startPicture", "fotoBackground"}) {
            const QQuickItem *picture = item(screen, name);
            if (picture && picture->property("status").toInt() != 1) // Image.Ready
                return false;
        }
        return true;
    }
    Navigator *navigator() const { return context->navigator(); }

    QTemporaryDir dir;
    QString hotFolder = dir.filePath("hot");
    QString temp = dir.filePath("temp");
    std::optional<BoothServiceProcess> service;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<RootView> view;
};

} // namespace

// A check's faults end the walk.
#define CHECK_SCREEN(name)                                                                         \
    do {                                                                                           \
        check(name);                                                                               \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

class TestScreenLanguages : public QObject
{
    Q_OBJECT

    // Every visible text in the window is one of the language's texts, whole (not English
    // where the language has its own words), and shows all of itself: not elided, no larger
    // than its own box, inside each box it lies in (its button, its panel, the screen) and in
    // the window, and clear of every other text on the same layer. With FENNIC_SCREENSHOTS set
    // the window is saved as <language>-<width>x<height>-<name>.png.
    void checkScreen(const LanguageKiosk &kiosk, const ShownTexts &shown, const QString &name)
    {
        QQuickWindow *window = kiosk.view->window();
        if (const QString folder = qEnvironmentVariable("FENNIC_SCREENSHOTS"); !folder.isEmpty())
            window->grabWindow().save(QStringLiteral("%1/%2-%3x%4-%5.png")
                                          .arg(folder, m_language)
                                          .arg(window->width())
                                          .arg(window->height())
                                          .arg(name));
        QList<QQuickItem *> texts;
        visibleTexts(window->contentItem(), texts);
        const QRectF windowBox(QPointF(0, 0), window->size());
        QStringList faults;
        QList<QRectF> painted;
        for (QQuickItem *text : std::as_const(texts)) {
            const QString content = text->property("text").toString();
            const QString what = QStringLiteral("%1: \"%2\"").arg(name, content);
            // Digits are numbers (the countdown, the frames, the keypad, the booking number).
            static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
            if (!digits.match(content).hasMatch() && !shown.contains(content))
                faults << what + QStringLiteral(" is not a text of the catalog");
            if (text->property("truncated").toBool())
                faults << what + QStringLiteral(" is elided");
            const qreal paintedWidth = text->property("contentWidth").toReal();
            const qreal paintedHeight = text->property("contentHeight").toReal();
            if (paintedWidth > text->width() + 0.5 || paintedHeight > text->height() + 0.5)
                faults << what + QStringLiteral(" paints %1 x %2 in a box of %3 x %4")
                                     .arg(paintedWidth)
                                     .arg(paintedHeight)
                                     .arg(text->width())
                                     .arg(text->height());
            const QRectF rect = text->mapRectToScene(text->boundingRect());
            painted << rect;
            // Every box around it, up to the window; boxes without an area only group items.
            for (QQuickItem *box = text->parentItem(); box; box = box->parentItem()) {
                if (box->width() <= 0 || box->height() <= 0)
                    continue;
                const QRectF boxRect =
                    box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
                if (!boxRect.adjusted(-1, -1, 1, 1).contains(rect))
                    faults << what + QStringLiteral(" at %1 leaves its %2 \"%3\" at %4")
                                         .arg(describe(rect), box->metaObject()->className(),
                                              box->objectName(), describe(boxRect));
            }
            if (!windowBox.adjusted(-1, -1, 1, 1).contains(rect))
                faults << what + QStringLiteral(" at %1 leaves the window").arg(describe(rect));
        }
        for (qsizetype a = 0; a < texts.size(); ++a) {
            for (qsizetype b = a + 1; b < texts.size(); ++b) {
                if (inOverlay(texts[a]) != inOverlay(texts[b]))
                    continue; // a dialog lies over the page by design
                const QRectF overlap = painted[a].intersected(painted[b]);
                if (overlap.width() > 1 && overlap.height() > 1)
                    faults << QStringLiteral("%1: \"%2\" and \"%3\" overlap")
                                  .arg(name, texts[a]->property("text").toString(),
                                       texts[b]->property("text").toString());
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    QString m_language;

private slots:
    // Every screen, in every shipped language and in English, at the kiosk screen's size and
    // at the smaller 1280 x 720.
    void everyScreen_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("size");
        QStringList languages = KioskLanguage::available(QString());
        QCOMPARE(languages, (QStringList{"de", "en", "es", "fr", "it"}));
        for (const QString &language : std::as_const(languages))
            for (const QSize size : {QSize(1920, 1080), QSize(1280, 720)})
                QTest::addRow("%s %dx%d", qPrintable(language), size.width(), size.height())
                    << language << size;
    }

    void everyScreen()
    {
        QFETCH(QString, language);
        QFETCH(QSize, size);
        m_language = language;
        QString error;
        const std::optional<KioskLanguage::Choice> choice =
            KioskLanguage::choose(language, QString(), &error);
        QVERIFY2(choice, qPrintable(error));
        KioskLanguage translations;
        QVERIFY2(translations.install(*choice, &error), qPrintable(error));
        const ShownTexts shown(language);
        QVERIFY(!shown.isEmpty());

        LanguageKiosk kiosk(size);
        QCOMPARE(kiosk.view->window()->size(), size);
        walkEveryScreen(kiosk, "The camera is in use by another application.",
                        [&](const QString &name) { checkScreen(kiosk, shown, name); });
    }

    // Markup in a translation, or in a text from outside (the camera's words), is shown as
    // written on every screen: each text is plain text, so an <img> fetches nothing and a <font>
    // colours nothing.
    void markupIsShownAsWritten()
    {
        FakeHttpServer pictures;
        const QString markup = QStringLiteral("<img src=\"%1\"><font color=\"red\">")
                                   .arg(pictures.url("/picture.png").toString());
        // Every text of the screens, translated as the markup and the source text.
        QList<QmBytes::Message> messages;
        for (const CatalogMessage &message : finishedMessages(QStringLiteral("de")))
            messages.append(
                {message.context.toUtf8(), message.source.toUtf8(), markup + message.source});
        QTemporaryDir operatorFolder;
        writeFile(operatorFolder.filePath("fennic_nl.qm"),
                  QmBytes::catalog(QmBytes::messageBlocks(messages)));
        QString error;
        const std::optional<KioskLanguage::Choice> choice =
            KioskLanguage::choose("nl", operatorFolder.path(), &error);
        QVERIFY2(choice, qPrintable(error));
        KioskLanguage translations;
        QVERIFY2(translations.install(*choice, &error), qPrintable(error));

        LanguageKiosk kiosk(QSize(1280, 720));
        int shownWithMarkup = 0;
        walkEveryScreen(kiosk, markup + "The camera is in use.", [&](const QString &name) {
            // Drawn, so that rich text would have asked for its pictures.
            (void)kiosk.view->window()->grabWindow();
            QStringList faults;
            const QList<QQuickItem *> texts = findTexts(kiosk.view->window()->contentItem());
            for (QQuickItem *text : texts) {
                const QString content = text->property("text").toString();
                if (text->property("textFormat").toInt() != 0) // Text.PlainText
                    faults << QStringLiteral("%1: \"%2\" is not plain text").arg(name, content);
            }
            QList<QQuickItem *> visible;
            visibleTexts(kiosk.view->window()->contentItem(), visible);
            static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
            for (QQuickItem *text : std::as_const(visible)) {
                const QString content = text->property("text").toString();
                if (content.contains(markup, Qt::CaseInsensitive))
                    ++shownWithMarkup;
                else if (!digits.match(content).hasMatch())
                    faults << QStringLiteral("%1: \"%2\" lost its markup").arg(name, content);
            }
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        });
        if (QTest::currentTestFailed())
            return;
        QVERIFY(shownWithMarkup >= 20);
        // Time for a request that a text had started to reach the server.
        QTest::qWait(500);
        QCOMPARE(pictures.requests().size(), 0);
    }

private:
    // Every screen at the kiosk's `size`, each one handed to `check` by name as it shows: the
    // booking form with the update card and with the error dialog, the start screen, the
    // capture screen with "Get ready!" and without a camera (whose fault `cameraFault` says;
    // "Camera not available" and the message bar), the print-or-back screen before and after
    // PRINT, and the other four result screens.
    void walkEveryScreen(LanguageKiosk &kiosk, const QString &cameraFault,
                         const std::function<void(const QString &)> &check)
    {
        QVERIFY2(kiosk.service->isRunning(), qPrintable(kiosk.service->errorOutput()));
        using namespace Screen;

        // The booking form under the update card, until "Later".
        QVERIFY(kiosk.view->shownPage(LaunchForm));
        auto *updater = kiosk.view->window()->findChild<UpdaterWidgetState *>();
        QVERIFY(updater && updater->client());
        QTRY_COMPARE_WITH_TIMEOUT(updater->client()->state(), ReleaseUpdateClient::State::Ready,
                                  30000);
        QTRY_VERIFY(kiosk.item(LaunchForm, "updateCard")->isVisible());
        CHECK_SCREEN("update-ready");
        kiosk.click(LaunchForm, "updateLaterButton");
        QTRY_VERIFY(!kiosk.item(LaunchForm, "updateCard")->isVisible());

        // SUBMIT with no number: the error dialog.
        kiosk.click(LaunchForm, "submitButton");
        QQuickItem *ok = nullptr;
        QTRY_VERIFY((ok = findItem(kiosk.view->window()->contentItem(), "errorDialogOk")) &&
                    ok->isVisible() && ok->opacity() == 1);
        QTRY_VERIFY(!kiosk.item(LaunchForm, "bookingProgress")->isVisible());
        CHECK_SCREEN("booking-error");
        kiosk.view->click(ok);
        QTRY_VERIFY(!findItem(kiosk.view->window()->contentItem(), "errorDialogOk"));

        for (QChar digit : QStringLiteral("1234"))
            kiosk.click(LaunchForm, QStringLiteral("key") + digit);
        // SUBMIT takes a press again 200 ms after the last one.
        auto *form = kiosk.view->window()->findChild<LaunchFormState *>();
        QVERIFY(form);
        QTRY_VERIFY(form->isSubmitEnabled());
        CHECK_SCREEN("booking-form");
        kiosk.click(LaunchForm, "submitButton");

        QVERIFY(kiosk.view->shownPage(StartScreen));
        QTRY_VERIFY(kiosk.picturesShown(StartScreen));
        CHECK_SCREEN("start-screen");

        // The capture screen holding "Get ready!"; the close control ends the series.
        kiosk.click(StartScreen, "startPicture");
        QVERIFY(kiosk.view->shownPage(FotoScreen));
        QTRY_VERIFY_WITH_TIMEOUT(kiosk.item(FotoScreen, "getReadyText")->isVisible(), 20000);
        QTRY_VERIFY(kiosk.picturesShown(FotoScreen));
        // The preview's first frame, for the picture's sake; a renderer without video may show
        // none, which changes nothing that is checked here.
        (void)QTest::qWaitFor(
            [&] {
                return !kiosk.item(FotoScreen, "preview")
                            ->property("sourceRect")
                            .toRectF()
                            .isEmpty();
            },
            5000);
        CHECK_SCREEN("capture-get-ready");
        kiosk.click(FotoScreen, "closeButton");
        QVERIFY(kiosk.view->shownPage(StartScreen));

        // The capture screen when the camera does not open.
        kiosk.context->setCameraProvider(std::make_unique<BusyCameras>(cameraFault));
        kiosk.click(StartScreen, "startPicture");
        QVERIFY(kiosk.view->shownPage(FotoScreen));
        QTRY_VERIFY(kiosk.item(FotoScreen, "cameraUnavailable")->isVisible());
        QTRY_VERIFY(kiosk.item(FotoScreen, "messageBar")->isVisible());
        QTRY_VERIFY(kiosk.picturesShown(FotoScreen));
        CHECK_SCREEN("capture-no-camera");
        kiosk.click(FotoScreen, "closeButton");
        QVERIFY(kiosk.view->shownPage(StartScreen));

        // A strip as a visit leaves it, then each result screen in turn.
        DataModel *model = kiosk.context->dataModel();
        const QString stripName = QStringLiteral("1700000000000.jpg");
        model->setLastFileName(stripName);
        writeFile(model->path(Path::strip) + "/" + stripName,
                  solidJpeg(1200, 1800, QColor(0x80, 0x90, 0xA0)));

        Navigator *navigator = kiosk.navigator();
        navigator->push(PrintOrBackScreen, Navigator::PageRoute);
        QVERIFY(kiosk.view->shownPage(PrintOrBackScreen));
        QTRY_VERIFY(kiosk.picturesShown(PrintOrBackScreen));
        CHECK_SCREEN("print-or-back");
        // PRINT with the hot folder gone: the processing panel stays.
        QVERIFY(QDir(kiosk.hotFolder).removeRecursively());
        kiosk.click(PrintOrBackScreen, "printButton");
        QTRY_VERIFY(kiosk.item(PrintOrBackScreen, "processingPanel")->isVisible());
        CHECK_SCREEN("print-processing");

        const QList<std::pair<QString, QString>> results{{PrintAndQrScreen, "print-and-qr"},
                                                         {PrintOnlyScreen, "print-only"},
                                                         {QrOnlyScreen, "qr-only"},
                                                         {NoQrScreen, "no-qr"}};
        for (const auto &[screen, name] : results) {
            navigator->replace(screen, Navigator::FadeRoute);
            QVERIFY2(kiosk.view->shownPage(screen), qPrintable(screen));
            QTRY_VERIFY(kiosk.picturesShown(screen));
            CHECK_SCREEN(name);
        }
    }
};

QTEST_MAIN(TestScreenLanguages)
#include "tst_screen_languages.moc"
