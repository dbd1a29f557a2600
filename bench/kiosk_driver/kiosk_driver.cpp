/*
 * Drives the kiosk from inside its own process: it waits for the first QQuickWindow to appear,
 * works through the plan's script and appends what it measures to the report file. A step is a
 * condition plus a continuation; waitFor's condition is checked by a timer, onFrame's as a frame
 * is prepared, answered with the time of that frame's swap. Each kind has a single slot, so a new
 * step replaces a pending one and steps are chained from continuations. Everything runs on the UI
 * thread except the frameSwapped handler, which hands over through m_frameDue and a queued call.
 */
#include "kiosk_driver.h"

#include "process_reading.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QThreadPool>
#include <ctime>
#include <malloc.h>

namespace {

// CLOCK_MONOTONIC is shared by the whole system, so these times can be subtracted from those
// another process takes from the same clock.
qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Items made by a Repeater are not QObject children: walk the item tree, depth first.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    // Lets callers pass on a page that is not there, as shownItem does during a transition.
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// The keys must match those parseCheckpoint looks for: it ignores an unknown key and leaves the
// field at 0.
QByteArray readingWords(const ProcessReading &reading)
{
    return QByteArray("rss=") + QByteArray::number(reading.rssMiB, 'f', 1) +
           " heap=" + QByteArray::number(reading.heapMiB, 'f', 1) +
           " files=" + QByteArray::number(reading.files) +
           " sockets=" + QByteArray::number(reading.sockets) +
           " threads=" + QByteArray::number(reading.threads);
}

constexpr int pollMs = 10;
// How long the kiosk idles between guests before its memory is read settled.
constexpr int settlingMs = 1500;

} // namespace

// m_report takes its path from m_plan, as the parameter has been moved from by then; m_plan must
// therefore stay declared before m_report.
KioskDriver::KioskDriver(Plan plan, QObject *parent)
    : QObject(parent), m_plan(std::move(plan)), m_report(m_plan.reportPath)
{
    // Unbuffered, so each line is in the file at once, even if the kiosk ends abruptly later.
    if (!m_report.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        qFatal("kiosk driver: cannot write %s", qPrintable(m_plan.reportPath));
    m_poll.setInterval(pollMs);
    connect(&m_poll, &QTimer::timeout, this, &KioskDriver::poll);
    // A filter on the application sees the events of all UI thread objects, which finds a window
    // this code did not create.
    QCoreApplication::instance()->installEventFilter(this);
}

bool KioskDriver::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_window && (event->type() == QEvent::Show || event->type() == QEvent::Expose))
        if (auto *window = qobject_cast<QQuickWindow *>(watched)) {
            // Removed before attaching, so that only one window is ever driven.
            QCoreApplication::instance()->removeEventFilter(this);
            attach(window);
        }
    return false;
}

void KioskDriver::attach(QQuickWindow *window)
{
    m_window = window;
    // Emitted on the UI thread just before the scene is handed to rendering, so the condition sees
    // the items as this frame will draw them.
    connect(window, &QQuickWindow::afterAnimating, this, [this] {
        if (m_drawn && m_drawn())
            m_frameDue = true;
    });
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            // Taking the flag ties the report to the first swap after the condition held; other
            // frames pass unnoticed.
            if (!m_frameDue.exchange(false))
                return;
            // Read before the queued call, so a busy UI thread does not lengthen the measured
            // time.
            const qint64 ns = monotonicNs();
            QMetaObject::invokeMethod(
                this,
                [this, ns] {
                    // A second matching frame may be swapped before the first one's queued call
                    // has run; its continuation is then already used.
                    if (!m_frameThen)
                        return;
                    // Both slots are emptied before the call, because the continuation may fill
                    // them again through onFrame.
                    m_drawn = nullptr;
                    std::exchange(m_frameThen, nullptr)(ns);
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    // The form's first frame, and the first with its background picture (the same one when the
    // picture is decoded before that frame).
    auto pictureDrawn = std::make_shared<bool>(false);
    // The picture's state is noted in the condition, not in the continuation, where it could
    // already be newer than the frame that was timed.
    onFrame(
        [this, pictureDrawn] {
            if (!shownItem(QStringLiteral("LaunchForm"), QStringLiteral("submitButton")))
                return false;
            *pictureDrawn = formPictureReady();
            return true;
        },
        [this, pictureDrawn](qint64 ns) {
            report("frame launch " + QByteArray::number(ns));
            if (*pictureDrawn) {
                // Both lines are written even when one frame serves for both, since BM_ColdStart
                // expects two.
                report("frame launch-picture " + QByteArray::number(ns));
                afterLaunch();
                return;
            }
            onFrame([this] { return formPictureReady(); },
                    [this](qint64 pictureNs) {
                        report("frame launch-picture " + QByteArray::number(pictureNs));
                        afterLaunch();
                    });
        });
    m_poll.start();
}

void KioskDriver::afterLaunch()
{
    if (m_plan.script == Script::FirstFrame)
        finish();
    else if (m_plan.script == Script::Book)
        book();
    else
        checkpoint("form", [this] { book(); });
}

void KioskDriver::report(const QByteArray &line)
{
    m_report.write(line + '\n');
}

void KioskDriver::finish(const QByteArray &error)
{
    if (!error.isEmpty())
        report("error " + error);
    // Written on success and failure alike, after any error line.
    report("done");
    m_poll.stop();
    m_ready = nullptr;
    m_drawn = nullptr;
    if (!m_plan.hold)
        QCoreApplication::quit();
}

// The condition is first tried at the next poll, not at once; withinMs counts from this call.
void KioskDriver::waitFor(const char *what, std::function<bool()> ready, std::function<void()> then,
                          int withinMs)
{
    m_what = what;
    m_ready = std::move(ready);
    m_then = std::move(then);
    m_withinMs = withinMs;
    m_waiting.start();
}

void KioskDriver::poll()
{
    if (m_drawn && m_window)
        m_window->update(); // a frame to look at, should nothing else ask for one
    if (!m_ready)
        return;
    if (m_ready()) {
        // Cleared first, as the continuation often calls waitFor, whose new condition would
        // otherwise be wiped out.
        m_ready = nullptr;
        std::exchange(m_then, nullptr)();
    } else if (m_waiting.elapsed() > m_withinMs) {
        finish(QByteArray("waited in vain for ") + m_what);
    }
}

// Has no time limit of its own; book pairs it with a waitFor that does.
void KioskDriver::onFrame(std::function<bool()> drawn, std::function<void(qint64)> then)
{
    m_frameThen = std::move(then);
    m_drawn = std::move(drawn);
}

void KioskDriver::book()
{
    waitFor(
        "the booking form's keypad",
        [this] { return shownItem(QStringLiteral("LaunchForm"), QStringLiteral("submitButton")); },
        [this] {
            for (const QChar digit : m_plan.bookingNumber)
                tap(shownItem(QStringLiteral("LaunchForm"), QStringLiteral("key") + digit));
            // Taken before the tap, so the handling of the click counts as part of the booking.
            const qint64 tapNs = monotonicNs();
            auto frameNs = std::make_shared<qint64>(0);
            // Set up before the tap, or the first frame with the picture could be missed.
            onFrame(
                [this] {
                    // In the frame, fading in or not.
                    QQuickItem *stack = routeStack();
                    // Asks the stack directly: shownPage returns null while the stack is busy,
                    // which would hide the frames of the fade.
                    auto *page =
                        stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
                    QQuickItem *picture = page && page->objectName() == QLatin1String("StartScreen")
                                              ? findItem(page, QStringLiteral("startPicture"))
                                              : nullptr;
                    return picture && picture->isVisible() &&
                           picture->property("status").toInt() == 1; // Image.Ready
                },
                [frameNs](qint64 ns) { *frameNs = ns; });
            tap(shownItem(QStringLiteral("LaunchForm"), QStringLiteral("submitButton")));
            waitFor(
                "the start screen after the booking",
                [this, frameNs] { return *frameNs != 0 && startScreenAtRest(); },
                [this, tapNs, frameNs] {
                    // Tap, frame and rest, in the order BM_CachedBooking reads them. Rest is
                    // noticed by polling, so it can be about one poll interval late.
                    report("booked " + QByteArray::number(tapNs) + ' ' +
                           QByteArray::number(*frameNs) + ' ' + QByteArray::number(monotonicNs()));
                    if (m_plan.script == Script::Book)
                        finish();
                    else
                        checkpoint("booked", [this] { visit(); });
                });
        });
}

// Visits follow one another through afterVisit, but each wait returns to the event loop, so the
// call stack does not grow with their number.
void KioskDriver::visit()
{
    if (m_visits == m_plan.visits) {
        report("parts " + residentParts(14));
        finish();
        return;
    }
    m_visitStartNs = monotonicNs();
    tap(shownItem(QStringLiteral("StartScreen"), QStringLiteral("startPicture")));
    waitFor(
        "the QR-only screen",
        [this] { return shownItem(QStringLiteral("QrOnlyScreen"), QStringLiteral("backButton")); },
        [this] {
            tap(shownItem(QStringLiteral("QrOnlyScreen"), QStringLiteral("backButton")));
            waitFor(
                "the start screen after a visit", [this] { return startScreenAtRest(); },
                [this] { afterVisit(double(monotonicNs() - m_visitStartNs) / 1e6); });
        });
}

void KioskDriver::afterVisit(double ms)
{
    ++m_visits;
    report("visit " + QByteArray::number(m_visits) + ' ' + QByteArray::number(ms, 'f', 0));
    // With a warm-up of 8, a checkpoint every 8 and 20 visits, readings follow visits 1, 8, 16 and
    // 20. The max keeps an interval of 0 from dividing by zero.
    const bool due = m_visits == 1 || m_visits == m_plan.visits ||
                     (m_visits >= m_plan.warmUp &&
                      (m_visits - m_plan.warmUp) % std::max(1, m_plan.checkpointEvery) == 0);
    if (due)
        checkpoint("visits", [this] { visit(); });
    else
        visit();
}

// Readings as they stand swing by tens of MiB between visits: picture workers keep their buffers
// for the next photo, idle pool threads keep theirs until they end, the QML engine frees a
// visit's pages when its garbage collector runs, malloc keeps freed room. Settled: after a pause
// between guests, the garbage collected, deferred deletions done, malloc's free pages returned.
void KioskDriver::checkpoint(const QByteArray &name, std::function<void()> then)
{
    // Must come before any of the clean-up below, which changes the figures.
    const ProcessReading standing = readProcess();
    // Frames, so that the textures of pages that have gone are released: a kiosk at rest draws
    // none until the next tap.
    const auto redraw = [this] {
        if (m_window)
            m_window->update();
    };
    redraw();
    QTimer::singleShot(settlingMs / 2, this, redraw);
    QTimer::singleShot(settlingMs, this, [this, name, standing, then = std::move(then)] {
        // The order matters: collecting garbage can schedule deletions, these and the pool's last
        // tasks free memory, and only then can malloc_trim return it to the system.
        if (m_window)
            if (QQmlEngine *engine = qmlEngine(m_window))
                engine->collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Blocks the UI thread until the pool's tasks are finished and its threads have ended.
        QThreadPool::globalInstance()->waitForDone();
        malloc_trim(0);
        const ProcessReading settled = readProcess();
        // Files, sockets and threads come from the standing reading; only the two memory figures
        // are also given settled.
        report("checkpoint " + name + ' ' + QByteArray::number(m_visits) + ' ' +
               readingWords(standing) + " settled=" + QByteArray::number(settled.rssMiB, 'f', 1) +
               " settledheap=" + QByteArray::number(settled.heapMiB, 'f', 1));
        // The next visit starts its own clock, so this pause is not part of a visit's time.
        then();
    });
}

QQuickItem *KioskDriver::routeStack() const
{
    return m_window ? findItem(m_window->contentItem(), QStringLiteral("routeStack")) : nullptr;
}

// The page of `screen` once it is the current route and its transition is over.
QQuickItem *KioskDriver::shownPage(const QString &screen) const
{
    // Looked up afresh on each call. A busy stack counts as no page, which keeps waitFor polling
    // and prevents taps on a moving page.
    QQuickItem *stack = routeStack();
    if (!stack || stack->property("busy").toBool())
        return nullptr;
    auto *page = stack->property("currentItem").value<QQuickItem *>();
    return page && page->objectName() == screen ? page : nullptr;
}

QQuickItem *KioskDriver::shownItem(const QString &screen, const QString &name) const
{
    QQuickItem *item = findItem(shownPage(screen), name);
    return item && item->isVisible() ? item : nullptr;
}

bool KioskDriver::formPictureReady() const
{
    QQuickItem *form = shownPage(QStringLiteral("LaunchForm"));
    auto *picture = form ? form->property("background").value<QQuickItem *>() : nullptr;
    return picture && picture->property("status").toInt() == 1; // Image.Ready
}

// The start screen alone above the booking form, its picture loaded: where a guest taps.
bool KioskDriver::startScreenAtRest() const
{
    QQuickItem *picture = shownItem(QStringLiteral("StartScreen"), QStringLiteral("startPicture"));
    // routeStack() cannot be null here, because shownItem found the picture through it.
    return picture && picture->property("status").toInt() == 1 &&
           routeStack()->property("depth").toInt() == 2;
}

void KioskDriver::tap(QQuickItem *item)
{
    // A missing item is skipped silently; it is left to the wait that follows to run out and name
    // the step.
    if (!item || !m_window)
        return;
    // Clicks the item's centre in window coordinates: an item of 200 by 100 is hit at its own
    // (100, 50).
    QTest::mouseClick(m_window, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width(), item->height()) / 2).toPoint());
}
