#include "kiosk_fixture.h"
#include "navigation_requests.h"
#include "quick_items.h"
#include "root_view.h"
#include "screens/print_or_back_state.h"
#include "screens/result_screen_state.h"
#include "test_files.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

Q_IMPORT_QML_PLUGIN(FennicPlugin)

namespace {

const QString stripName = QStringLiteral("1700000000000.jpg");

QString screenOf(ResultScreenState::Kind kind)
{
    switch (kind) {
    case ResultScreenState::PrintOnly:
        return Screen::PrintOnlyScreen;
    case ResultScreenState::PrintAndQr:
        return Screen::PrintAndQrScreen;
    case ResultScreenState::QrOnly:
        return Screen::QrOnlyScreen;
    case ResultScreenState::NoQr:
        return Screen::NoQrScreen;
    }
    return {};
}

// A kiosk booked for event 1234 (id "ev"), with or without a start picture, whose visit has
// ended with a strip in the strip folder; the result screens time out after the given seconds.
struct ResultVisit
{
    ResultVisit(qint64 qrSeconds, qint64 noQrSeconds, bool startPicture = true)
    {
        kiosk.eventHasStartPicture = startPicture;
        AppConfig config = kiosk.context->config();
        config.timeoutSecondsQrScreen = qrSeconds;
        config.timeoutSecondsNoQrScreen = noQrSeconds;
        kiosk.context = std::make_unique<AppContext>(config, kiosk.context->settings());
        if (!QCoro::waitFor(dataModel()->downloadSettings("1234")))
            qFatal("booking 1234 failed");
        if (dataModel()->startImageSaved() != startPicture)
            qFatal("the booking did not save the start picture as asked");
        dataModel()->setLastFileName(stripName);
        writeFile(stripFile(), solidJpeg(120, 180, Qt::darkGreen));
    }

    // The result screen in place of the visit's screens, as the print-or-back screen (or the
    // capture screen, for QR-only) shows it. (A root view, when there is one, must be shown
    // first.)
    void show(const QString &screen) const
    {
        navigator()->start();
        navigator()->push(Screen::StartScreen);
        navigator()->push(screen,
                          screen == Screen::QrOnlyScreen || screen == Screen::PrintOrBackScreen
                              ? Navigator::PageRoute
                              : Navigator::FadeRoute);
    }

    AppContext *context() const { return kiosk.context.get(); }
    DataModel *dataModel() const { return context()->dataModel(); }
    Navigator *navigator() const { return context()->navigator(); }
    QString stripFile() const { return dataModel()->path(Path::strip) + "/" + stripName; }
    QString startPicture() const
    {
        return dataModel()->path(Path::settings) + QStringLiteral("/Start.jpg");
    }

    KioskFixture kiosk;
};

// Qt's single-shot timers of this thread that have not fired yet.
int singleShotTimers()
{
    const QList<QObject *> pending =
        QAbstractEventDispatcher::instance()->findChildren<QObject *>(Qt::FindDirectChildrenOnly);
    return int(std::count_if(pending.begin(), pending.end(), [](const QObject *timer) {
        return qstrcmp(timer->metaObject()->className(), "QSingleShotTimer") == 0;
    }));
}

} // namespace

class TestResultScreens : public QObject
{
    Q_OBJECT

private slots:
    // Each screen's time-out (its own setting: the no-QR screen's, or the QR screens' for the
    // other three) against BACK TO START, which wins when pressed first, locks itself for
    // 200 ms and leaves by the named route; the time-out then does nothing, and neither does a
    // later press. 0 s leaves right after the screen is shown.
    void timeOutAndBackToStart_data()
    {
        QTest::addColumn<ResultScreenState::Kind>("kind");
        QTest::addColumn<qint64>("qrSeconds");
        QTest::addColumn<qint64>("noQrSeconds");
        QTest::addColumn<int>("backPresses"); // at once after creation
        QTest::addColumn<QStringList>("requests");

        const QStringList fade{"StartScreen FadeRoute"}, named{"StartScreen PageRoute"};
        using K = ResultScreenState;
        QTest::newRow("print-only, 0 s") << K::PrintOnly << 0LL << 60LL << 0 << fade;
        QTest::newRow("print-and-QR, 0 s") << K::PrintAndQr << 0LL << 60LL << 0 << fade;
        QTest::newRow("QR-only, 0 s") << K::QrOnly << 0LL << 60LL << 0 << fade;
        QTest::newRow("no-QR, 0 s") << K::NoQr << 60LL << 0LL << 0 << fade;
        QTest::newRow("print-only, 1 s") << K::PrintOnly << 1LL << 0LL << 0 << fade;
        QTest::newRow("print-and-QR, 1 s") << K::PrintAndQr << 1LL << 0LL << 0 << fade;
        QTest::newRow("no-QR, its own 1 s") << K::NoQr << 0LL << 1LL << 0 << fade;
        QTest::newRow("print-only: BACK TO START before 0 s")
            << K::PrintOnly << 0LL << 0LL << 1 << named;
        QTest::newRow("print-and-QR: BACK TO START before 1 s")
            << K::PrintAndQr << 1LL << 0LL << 1 << named;
        QTest::newRow("QR-only: BACK TO START twice before 1 s")
            << K::QrOnly << 1LL << 0LL << 2 << named;
        QTest::newRow("a time-out longer than any timer")
            << K::PrintAndQr << (qint64(1) << 50) << 0LL << 0 << QStringList();
    }

    void timeOutAndBackToStart()
    {
        QFETCH(ResultScreenState::Kind, kind);
        QFETCH(qint64, qrSeconds);
        QFETCH(qint64, noQrSeconds);
        QFETCH(int, backPresses);
        QFETCH(QStringList, requests);
        ResultVisit visit(qrSeconds, noQrSeconds);
        visit.show(screenOf(kind));
        ResultScreenState state;
        state.setKind(kind);
        QSignalSpy navigation(visit.navigator(), &Navigator::navigationRequested);
        QElapsedTimer shown;
        qint64 leftAfterMs = -1;
        connect(visit.navigator(), &Navigator::navigationRequested, this,
                [&] { leftAfterMs = shown.elapsed(); });
        shown.start();
        state.attach(visit.context());
        for (int press = 0; press < backPresses; ++press)
            state.backToStart();
        QCOMPARE(state.isBackEnabled(), backPresses == 0);

        const qint64 seconds = kind == ResultScreenState::NoQr ? noQrSeconds : qrSeconds;
        if (seconds > 0 && backPresses == 0) {
            QTest::qWait(300); // a time-out never ends early
            QCOMPARE(requestsOf(navigation), QStringList());
        }
        QTRY_COMPARE(requestsOf(navigation), requests);
        // Not a moment early: a coarse timer may end a second's wait 50 ms before its time.
        if (backPresses == 0 && !requests.isEmpty())
            QVERIFY2(leftAfterMs >= seconds * 1000, qPrintable(QString::number(leftAfterMs)));
        // Longer than the screen's time-out (when it is short): nothing more happens.
        QTest::qWait(seconds <= 1 ? int(seconds) * 1000 + 300 : 300);
        QCOMPARE(requestsOf(navigation), requests);
        QTRY_VERIFY(state.isBackEnabled()); // the lock ends
        if (!requests.isEmpty()) {
            state.backToStart(); // the screen has been replaced
            QCOMPARE(requestsOf(navigation), requests);
        }
        QCOMPARE(visit.navigator()->stack(),
                 requests.isEmpty()
                     ? (QStringList{Screen::LaunchForm, Screen::StartScreen, screenOf(kind)})
                     : (QStringList{Screen::LaunchForm, Screen::StartScreen}));
    }

    // A screen replaced by another of its own kind is no longer shown: its time-out and its
    // button leave the new one alone.
    void replacedBySameScreen()
    {
        ResultVisit visit(1, 1);
        visit.show(Screen::PrintAndQrScreen);
        ResultScreenState state;
        state.setKind(ResultScreenState::PrintAndQr);
        state.attach(visit.context());
        visit.navigator()->replace(Screen::PrintAndQrScreen);
        QVERIFY(!state.isShown());
        QSignalSpy navigation(visit.navigator(), &Navigator::navigationRequested);
        state.backToStart();
        QTest::qWait(1300);
        QCOMPARE(requestsOf(navigation), QStringList());
    }

    // What a screen shows is the event's as it was when the screen came: a later change of the
    // model changes nothing.
    void valuesFromCreation()
    {
        ResultVisit visit(60, 60);
        visit.show(Screen::PrintAndQrScreen);
        ResultScreenState state;
        state.setKind(ResultScreenState::PrintAndQr);
        state.attach(visit.context());
        const QString qrText = visit.kiosk.service.url().toString() + "/ev/" + stripName;
        const QUrl strip = QUrl::fromLocalFile(visit.stripFile());
        QCOMPARE(state.qrText(), qrText);
        QCOMPARE(state.stripPicture(), strip);
        QCOMPARE(state.background(), QUrl::fromLocalFile(visit.startPicture()));
        visit.dataModel()->setLastFileName("1800000000000.jpg");
        QCOMPARE(state.qrText(), qrText);
        QCOMPARE(state.stripPicture(), strip);
    }

    // Each screen in the real root view: the background (the event's start picture, else the
    // bundled background), the strip where the screen shows it, the QR code of the strip's
    // download page on the QR screens, and BACK TO START everywhere but on the no-QR screen.
    // On the kiosk's screen everything has its own size; a smaller window shows all of it.
    void screensInTheRootView_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QSize>("windowSize");
        QTest::addColumn<bool>("startPicture");
        QTest::addColumn<int>("stripHeight"); // 0: no strip shown
        QTest::addColumn<int>("qrSide");      // 0: no QR code
        QTest::addColumn<bool>("backButton");
        const struct
        {
            QString screen;
            int stripHeight, qrSide;
            bool backButton;
        } screens[] = {
            {Screen::PrintOrBackScreen, 700, 0, true}, {Screen::PrintOnlyScreen, 0, 0, true},
            {Screen::PrintAndQrScreen, 0, 300, true},  {Screen::QrOnlyScreen, 520, 280, true},
            {Screen::NoQrScreen, 0, 0, false},
        };
        const QSize kioskScreen(1920, 1080), window(1280, 720);
        for (const auto &row : screens) {
            QTest::addRow("%s, kiosk screen", qPrintable(row.screen))
                << row.screen << kioskScreen << true << row.stripHeight << row.qrSide
                << row.backButton;
            for (bool startPicture : {true, false})
                QTest::addRow("%s, window, %s", qPrintable(row.screen),
                              startPicture ? "start picture" : "no start picture")
                    << row.screen << window << startPicture << row.stripHeight << row.qrSide
                    << row.backButton;
        }
    }

    void screensInTheRootView()
    {
        QFETCH(QString, screen);
        QFETCH(QSize, windowSize);
        QFETCH(bool, startPicture);
        QFETCH(int, stripHeight);
        QFETCH(int, qrSide);
        QFETCH(bool, backButton);
        ResultVisit visit(60, 60, startPicture);
        RootView view(visit.context(), windowSize);
        visit.show(screen);
        QVERIFY(view.shownPage(screen));
        auto item = [&](const QString &name) { return view.item(screen, name); };

        QQuickItem *background = item("backgroundPicture");
        QVERIFY(background);
        QCOMPARE(background->property("source").toUrl(),
                 QUrl::fromLocalFile(startPicture ? visit.startPicture()
                                                  : QString(KIOSK_ASSETS) + "/background.jpg"));
        QTRY_COMPARE(background->property("status").toInt(), 1); // Image.Ready

        QQuickItem *strip = item("stripPicture");
        QCOMPARE(bool(strip), stripHeight > 0);
        if (strip) {
            QCOMPARE(strip->property("source").toUrl(), QUrl::fromLocalFile(visit.stripFile()));
            QTRY_COMPARE(strip->property("status").toInt(), 1);
            QCOMPARE(strip->height(), qreal(stripHeight));
            QCOMPARE(strip->width(), qreal(qRound(stripHeight * 120 / 180.0))); // its proportions
        }

        QQuickItem *qr = item("qrCode");
        QCOMPARE(bool(qr), qrSide > 0);
        if (qr) {
            QCOMPARE(qr->property("text").toString(),
                     visit.kiosk.service.url().toString() + "/ev/" + stripName);
            QVERIFY(qr->property("moduleCount").toInt() > 0);
            QCOMPARE(qr->width(), qreal(qrSide));
            QCOMPARE(qr->property("squareSize").toReal(), qreal(qrSide));
        }
        QCOMPARE(bool(item("backButton")), backButton);

        for (QQuickItem *shown : {strip, qr, item("backButton")}) {
            if (!shown)
                continue;
            const QRectF box = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
            QVERIFY2(QRectF(QPointF(0, 0), windowSize).contains(box),
                     qPrintable(shown->objectName()));
            if (windowSize == QSize(1920, 1080)) // drawn at its own size
                QCOMPARE(box.size(), QSizeF(shown->width(), shown->height()));
        }

        const QString screenshots = qEnvironmentVariable("FENNIC_SCREENSHOTS");
        if (!screenshots.isEmpty())
            view.window()->grabWindow().save(QStringLiteral("%1/%2-%3x%4%5.png")
                                                 .arg(screenshots, screen)
                                                 .arg(windowSize.width())
                                                 .arg(windowSize.height())
                                                 .arg(startPicture ? "" : "-no-start-picture"));
    }

    // In the real root view, whichever of the time-out and BACK TO START comes first replaces
    // the screen; the screen and its state go, and the other one does nothing later.
    void leavingInTheRootView_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<bool>("pressBack");
        QTest::addColumn<QString>("request");
        for (const QString &screen : {Screen::PrintOnlyScreen, Screen::PrintAndQrScreen,
                                      Screen::QrOnlyScreen, Screen::NoQrScreen})
            QTest::addRow("%s, time-out 0 s", qPrintable(screen))
                << screen << 0LL << false << "StartScreen FadeRoute";
        for (const QString &screen :
             {Screen::PrintOnlyScreen, Screen::PrintAndQrScreen, Screen::QrOnlyScreen})
            QTest::addRow("%s, BACK TO START before 2 s", qPrintable(screen))
                << screen << 2LL << true << "StartScreen PageRoute";
    }

    void leavingInTheRootView()
    {
        QFETCH(QString, screen);
        QFETCH(qint64, seconds);
        QFETCH(bool, pressBack);
        QFETCH(QString, request);
        ResultVisit visit(seconds, seconds);
        RootView view(visit.context());
        QVERIFY(view.shownPage(Screen::LaunchForm));
        visit.show(screen);
        QPointer<QQuickItem> page = findItem(view.window()->contentItem(), screen);
        QVERIFY(page);
        QPointer<ResultScreenState> state = page->findChild<ResultScreenState *>();
        QVERIFY(state);
        QSignalSpy navigation(visit.navigator(), &Navigator::navigationRequested);
        if (pressBack) {
            QVERIFY(view.shownPage(screen));
            view.click(view.item(screen, "backButton"));
        }
        QVERIFY(view.shownPage(Screen::StartScreen));
        QCOMPARE(requestsOf(navigation), QStringList{request});
        QTRY_VERIFY(!state && !page); // gone with the page
        // No timer of the screen outlives it (its time-out here is 2 s): a kiosk's day would pile
        // up an hour's worth.
        QTRY_COMPARE_WITH_TIMEOUT(singleShotTimers(), 0, 1000);
        QTest::qWait(int(seconds) * 1000 + 300);
        QCOMPARE(requestsOf(navigation), QStringList{request});
        QCOMPARE(visit.navigator()->stack(),
                 (QStringList{Screen::LaunchForm, Screen::StartScreen}));
    }
};

QTEST_MAIN(TestResultScreens)
#include "tst_result_screens.moc"
