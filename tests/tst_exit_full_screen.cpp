#include "kiosk_fixture.h"
#include "quick_items.h"
#include "utility/exit_full_screen.h"
#include "utility/window_manager.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <memory>
#include <qcorotask.h>

Q_IMPORT_QML_PLUGIN(FennicPlugin)

namespace {

// Short stand-ins for the toolkit's long-press delay and the three seconds before the change.
constexpr int holdMs = 150;
constexpr int resizeDelayMs = 100;

// A window that is only geometry: it takes the changes as a real one does and logs them.
class RecordingWindowManager : public WindowManager
{
public:
    explicit RecordingWindowManager(QRectF geometry = {0, 0, 1920, 1080}) : geometry(geometry) {}

    QRectF bounds() const override { return geometry; }
    void setPosition(const QPointF &topLeft) override
    {
        log << QStringLiteral("position %1, %2").arg(topLeft.x()).arg(topLeft.y());
        geometry.moveTopLeft(topLeft);
    }
    void setSize(const QSizeF &size) override
    {
        log << QStringLiteral("size %1 x %2").arg(size.width()).arg(size.height());
        geometry.setSize(size);
    }

    QRectF geometry;
    QStringList log;
};

// The change of a 1920 x 1080 window that covers a screen, and of one already 1280 x 720.
const QStringList centredOnFullHd{"position 320, 180", "size 1280 x 720"};
const QStringList movedToOrigin{"position 0, 0", "size 1280 x 720"};

enum class Input
{
    Mouse,
    Touch,
};

// Presses on a window with the mouse or with a finger.
class Pointer
{
public:
    Pointer(QWindow *window, Input input) : m_window(window), m_input(input) {}

    void press(QPoint at)
    {
        if (m_input == Input::Mouse)
            QTest::mousePress(m_window, Qt::LeftButton, {}, at);
        else
            QTest::touchEvent(m_window, touchscreen()).press(0, at, m_window);
    }
    // `heldMs`: how long the press lasted. Mouse events carry made-up times, one millisecond
    // apart, and the toolkit tells a tap from a long press by them.
    void release(QPoint at, int heldMs = -1)
    {
        if (m_input == Input::Mouse)
            QTest::mouseRelease(m_window, Qt::LeftButton, {}, at, heldMs);
        else
            QTest::touchEvent(m_window, touchscreen()).release(0, at, m_window);
    }
    void tap(QPoint at)
    {
        press(at);
        release(at);
    }
    // The long-press recogniser that watches this input on `page`.
    QObject *recogniser(QQuickItem *page) const
    {
        return page->findChild<QObject *>(m_input == Input::Mouse ? "exitFullScreenMouse"
                                                                  : "exitFullScreenTouch");
    }
    // Holds the press at `at` until the page's long-press recogniser has fired, then lets go.
    bool longPress(QPoint at, QQuickItem *page)
    {
        QObject *handler = recogniser(page);
        if (!handler)
            return false;
        QSignalSpy recognised(handler, SIGNAL(longPressed()));
        QElapsedTimer held;
        held.start();
        press(at);
        const bool recognisedInTime = QTest::qWaitFor([&] { return recognised.size() == 1; });
        // At least the long-press delay: the toolkit's timer may fire a little early.
        release(at, int(std::max<qint64>(held.elapsed(), 2 * holdMs)));
        return recognisedInTime;
    }

private:
    static QPointingDevice *touchscreen()
    {
        static QPointingDevice *device = QTest::createTouchDevice();
        return device;
    }

    QWindow *m_window;
    Input m_input;
};

// Lets the event loop run until a change scheduled by anything done so far has had its turn:
// a timer of the same length started now fires after it.
bool settle()
{
    QObject timer;
    bool done = false;
    QTimer::singleShot(holdMs + resizeDelayMs, &timer, [&done] { done = true; });
    return QTest::qWaitFor([&done] { return done; });
}

// An 800 x 600 page with the gesture laid over it and a small button in its top-right corner,
// under the gesture's corner; the kiosk's window is the test's recorder.
struct CornerPage
{
    CornerPage(int resizeDelay = resizeDelayMs)
    {
        kiosk.context->setWindowManager(&windowManager);
        kiosk.context->attachTo(&engine);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(QStringLiteral(R"(
            import QtQuick
            import QtQuick.Controls.Basic
            import Fennic

            Page {
                property int clicks: 0

                Button {
                    objectName: "cornerButton"
                    x: parent.width - 30
                    y: 10
                    width: 20
                    height: 20
                    onClicked: clicks++
                }

                ExitFullScreen {
                    anchors.fill: parent
                    resizeDelay: %1
                }
            }
        )")
                              .arg(resizeDelay)
                              .toUtf8(),
                          QUrl());
        page.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!page)
            qFatal("the page does not load: %s", qPrintable(component.errorString()));
        window.resize(800, 600);
        page->setParentItem(window.contentItem());
        page->setSize(QSizeF(800, 600));
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("the window is not shown");
    }

    int clicks() const { return page->property("clicks").toInt(); }

    KioskFixture kiosk;
    RecordingWindowManager windowManager;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> page;
};

// The kiosk's real root view, 1280 x 720, booked for event 1234, over the test's recorder.
struct RootView
{
    RootView()
    {
        // The result screens stay up until the test has pressed on them.
        AppConfig config = kiosk.context->config();
        config.timeoutSecondsQrScreen = config.timeoutSecondsNoQrScreen = 600;
        kiosk.context = std::make_unique<AppContext>(config, kiosk.context->settings());
        kiosk.context->setWindowManager(&windowManager);
        kiosk.context->attachTo(&engine);
        if (!QCoro::waitFor(kiosk.context->dataModel()->downloadSettings(QStringLiteral("1234"))))
            qFatal("booking 1234 failed");
        window = showRootView(engine);
        if (!window)
            qFatal("the root view is not shown");
    }

    Navigator *navigator() const { return kiosk.context->navigator(); }
    // The page of `screen`, once it is on top and its transition is over.
    QQuickItem *shownPage(const QString &screen) const
    {
        QQuickItem *stack = findItem(window->contentItem(), QStringLiteral("routeStack"));
        auto current = [stack] { return stack->property("currentItem").value<QQuickItem *>(); };
        const bool shown = QTest::qWaitFor([&] {
            return navigator()->top() == screen && !stack->property("busy").toBool() && current() &&
                   current()->objectName() == screen;
        });
        return shown ? current() : nullptr;
    }

    KioskFixture kiosk;
    RecordingWindowManager windowManager;
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;
};

} // namespace

Q_DECLARE_METATYPE(Input)

class TestExitFullScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QGuiApplication::styleHints()->setMousePressAndHoldInterval(holdMs); }

    // The position comes from the window's own size and is an absolute screen position.
    void resizeWindowCentresOnTheWindowsOwnSize_data()
    {
        QTest::addColumn<QRectF>("before");
        QTest::addColumn<QString>("position");
        QTest::newRow("covers a full HD screen") << QRectF(0, 0, 1920, 1080) << "position 320, 180";
        QTest::newRow("covers a screen right of the first")
            << QRectF(1920, 0, 1920, 1080) << "position 320, 180";
        QTest::newRow("already ordinary") << QRectF(320, 180, 1280, 720) << "position 0, 0";
        QTest::newRow("smaller than ordinary") << QRectF(0, 0, 1000, 600) << "position -140, -60";
        QTest::newRow("odd size keeps the half pixel")
            << QRectF(0, 0, 1281, 721) << "position 0.5, 0.5";
    }
    void resizeWindowCentresOnTheWindowsOwnSize()
    {
        QFETCH(QRectF, before);
        QFETCH(QString, position);
        RecordingWindowManager windowManager(before);
        resizeWindow(windowManager);
        QCOMPARE(windowManager.log, (QStringList{position, "size 1280 x 720"}));
    }

    // An adapter without a window answers empty bounds: nothing is moved or resized.
    void withoutAWindowNothingChanges()
    {
        RecordingWindowManager windowManager{QRectF()};
        resizeWindow(windowManager);
        QVERIFY(windowManager.log.isEmpty());
    }

    // The kiosk's window opens full screen; the real adapter makes it an ordinary window, or the
    // window manager would keep it where it is.
    void aFullScreenWindowBecomesOrdinary()
    {
        QWindow window;
        window.showFullScreen();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        WindowManager windowManager;
        windowManager.attach(&window);
        resizeWindow(windowManager);
        QTRY_COMPARE(window.windowStates(), Qt::WindowNoState);
        // (Where it lands is the platform's: the offscreen one adds frame margins of its own.)
        QTRY_COMPARE(window.size(), QSize(1280, 720));
    }

    // A change still pending when the window manager goes is dropped, not run on freed memory.
    void aPendingChangeDiesWithTheWindowManager()
    {
        auto windowManager = std::make_unique<RecordingWindowManager>();
        scheduleResizeWindow(windowManager.get(), std::chrono::milliseconds(resizeDelayMs));
        windowManager.reset();
        QVERIFY(settle());
    }

    // The corner's inner edges belong to it; one pixel further in, the press is ignored. The
    // page is 800 wide, so the corner starts at x = 750.
    void longPressInTheCorner_data()
    {
        QTest::addColumn<Input>("input");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("changes");
        for (const Input input : {Input::Mouse, Input::Touch}) {
            auto row = [input](const char *where) -> QTestData & {
                const char *name = input == Input::Mouse ? "mouse" : "touch";
                return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(name, where)));
            };
            row("x = width - 50") << input << QPoint(750, 10) << true;
            row("x = width - 51") << input << QPoint(749, 10) << false;
            row("y = 50") << input << QPoint(790, 50) << true;
            row("y = 51") << input << QPoint(790, 51) << false;
            row("both inner edges") << input << QPoint(750, 50) << true;
            row("top-right pixel") << input << QPoint(799, 0) << true;
            row("middle of the page") << input << QPoint(400, 300) << false;
        }
        // A finger held on a button in the corner counts too. (The mouse leaves a button in the
        // corner alone: the button keeps its press.)
        QTest::newRow("touch, on the button in the corner")
            << Input::Touch << QPoint(780, 20) << true;
    }
    void longPressInTheCorner()
    {
        QFETCH(Input, input);
        QFETCH(QPoint, at);
        QFETCH(bool, changes);
        CornerPage scene;
        Pointer pointer(&scene.window, input);
        QVERIFY(pointer.longPress(at, scene.page.get()));
        QVERIFY(settle());
        QCOMPARE(scene.windowManager.log, changes ? centredOnFullHd : QStringList());
    }

    // A tap reaches the button under the corner as before and changes nothing, nor does a tap
    // on the bare corner.
    void tapsInTheCornerChangeNothing_data()
    {
        QTest::addColumn<Input>("input");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("clicks");
        QTest::newRow("mouse on the button") << Input::Mouse << QPoint(780, 20) << 1;
        QTest::newRow("touch on the button") << Input::Touch << QPoint(780, 20) << 1;
        QTest::newRow("mouse beside it") << Input::Mouse << QPoint(760, 40) << 0;
        QTest::newRow("touch beside it") << Input::Touch << QPoint(760, 40) << 0;
    }
    void tapsInTheCornerChangeNothing()
    {
        QFETCH(Input, input);
        QFETCH(QPoint, at);
        QFETCH(int, clicks);
        CornerPage scene;
        Pointer pointer(&scene.window, input);
        pointer.tap(at);
        QVERIFY(settle());
        QCOMPARE(scene.clicks(), clicks);
        QVERIFY(scene.windowManager.log.isEmpty());
    }

    // Each long press has its own change, even while the one before is still pending. The
    // second change starts from the first one's 1280 x 720 and lands at (0, 0).
    void twoLongPressesGiveTwoChanges_data()
    {
        QTest::addColumn<Input>("input");
        QTest::newRow("mouse") << Input::Mouse;
        QTest::newRow("touch") << Input::Touch;
    }
    void twoLongPressesGiveTwoChanges()
    {
        QFETCH(Input, input);
        CornerPage scene(1500); // long enough for both presses to be pending together
        Pointer pointer(&scene.window, input);
        QVERIFY(pointer.longPress(QPoint(790, 10), scene.page.get()));
        QVERIFY(pointer.longPress(QPoint(760, 40), scene.page.get()));
        QTRY_COMPARE_WITH_TIMEOUT(scene.windowManager.log, centredOnFullHd + movedToOrigin, 10000);
    }

    // Through the real root view, every screen's page takes the gesture from the mouse and from
    // a finger, exactly once each time.
    void everyScreenTakesTheGesture()
    {
        RootView root;
        root.navigator()->start();
        for (const QString &screen :
             {Screen::LaunchForm, Screen::StartScreen, Screen::FotoScreen,
              Screen::PrintOrBackScreen, Screen::PrintOnlyScreen, Screen::PrintAndQrScreen,
              Screen::QrOnlyScreen, Screen::NoQrScreen}) {
            if (screen != Screen::LaunchForm)
                root.navigator()->push(screen);
            QQuickItem *page = root.shownPage(screen);
            QVERIFY2(page, qPrintable(screen));
            QQuickItem *gesture = findItem(page, QStringLiteral("exitFullScreen"));
            QVERIFY2(gesture, qPrintable(screen));
            gesture->setProperty("resizeDelay", resizeDelayMs);
            for (const Input input : {Input::Mouse, Input::Touch}) {
                root.windowManager.geometry = QRectF(0, 0, 1920, 1080);
                root.windowManager.log.clear();
                Pointer pointer(root.window, input);
                QVERIFY2(pointer.longPress(QPoint(1280 - 50, 50), page), qPrintable(screen));
                QVERIFY(settle());
                QCOMPARE(root.windowManager.log, centredOnFullHd);
            }
        }
    }

    // The screen is replaced within the delay and destroyed: the window still changes.
    void theChangeOutlivesItsScreen()
    {
        RootView root;
        root.navigator()->start();
        root.navigator()->push(Screen::StartScreen);
        QPointer<QQuickItem> page = root.shownPage(Screen::StartScreen);
        QVERIFY(page);
        // Long enough for the page's fade and destruction to come first.
        findItem(page, QStringLiteral("exitFullScreen"))->setProperty("resizeDelay", 2000);
        connect(page, &QObject::destroyed, this,
                [&root] { root.windowManager.log << QStringLiteral("screen gone"); });
        Pointer finger(root.window, Input::Touch);
        QSignalSpy recognised(finger.recogniser(page), SIGNAL(longPressed()));
        finger.press(QPoint(1270, 10));
        QTRY_COMPARE(recognised.size(), 1);
        QVERIFY(root.navigator()->replaceNamed(QStringLiteral("/second")));
        finger.release(QPoint(1270, 10));
        QTRY_COMPARE_WITH_TIMEOUT(root.windowManager.log,
                                  QStringList{"screen gone"} + centredOnFullHd, 10000);
        QVERIFY(!page);
    }
};

QTEST_MAIN(TestExitFullScreen)
#include "tst_exit_full_screen.moc"
