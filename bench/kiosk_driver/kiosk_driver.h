#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <functional>

class QQuickItem;
class QQuickWindow;

// Drives the kiosk it is loaded into as an operator and guests would: the booking form's
// keypad, then QR-only visits one after another (the start picture, the series, BACK TO START).
// It only taps and looks at the root view's items by their object names, so the kiosk runs as
// it was built. It writes one line per event to its report file:
//   frame launch NS                 the first frame of the booking form swapped (CLOCK_MONOTONIC)
//   frame launch-picture NS         the first with the form's background picture in it
//   booked TAP_NS FRAME_NS REST_NS  the booking's tap, the first frame with the start picture,
//                                   the start screen at rest after its fade
//   visit N MS                      a visit's time, from the tap on the start picture back to rest
//   checkpoint NAME VISITS rss=.. settled=.. heap=.. files=.. sockets=.. threads=..
//   parts NAME=MIB ...              resident memory by mapping at the end
//   error TEXT, done                and the kiosk is asked to quit
class KioskDriver : public QObject
{
    Q_OBJECT

public:
    enum class Script
    {
        FirstFrame, // until the booking form's first frame
        Book,       // until the start screen is at rest after the booking
        Visits,     // the booking, then the visits with their checkpoints
    };
    struct Plan
    {
        Script script = Script::Visits;
        QString reportPath;
        QString bookingNumber = QStringLiteral("1234");
        int visits = 16;
        int warmUp = 8;          // visits before the first regular checkpoint
        int checkpointEvery = 8; // visits between checkpoints after the warm-up
        bool hold = false;       // the kiosk keeps running when done, to be looked at
    };

    explicit KioskDriver(Plan plan, QObject *parent = nullptr);

    // Finds the kiosk's window when it is shown, before its first frame.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attach(QQuickWindow *window);
    void report(const QByteArray &line);
    void finish(const QByteArray &error = {});

    // Runs `then` once `ready` holds, polling; an error line and the end when `within` passes.
    void waitFor(const char *what, std::function<bool()> ready, std::function<void()> then,
                 int withinMs = 120000);
    void poll();
    // Runs `then` with the swap time of the first frame drawn while `drawn` holds.
    void onFrame(std::function<bool()> drawn, std::function<void(qint64)> then);

    void afterLaunch();
    void book();
    void visit();
    void afterVisit(double ms);
    // Reads the process as it stands, lets it settle and reads it again, then runs `then`.
    void checkpoint(const QByteArray &name, std::function<void()> then);

    QQuickItem *routeStack() const;
    QQuickItem *shownPage(const QString &screen) const;
    QQuickItem *shownItem(const QString &screen, const QString &name) const;
    bool formPictureReady() const;
    bool startScreenAtRest() const;
    void tap(QQuickItem *item);

    const Plan m_plan;
    QFile m_report;
    QPointer<QQuickWindow> m_window;
    QTimer m_poll;
    QElapsedTimer m_waiting;
    const char *m_what = nullptr;
    std::function<bool()> m_ready;
    std::function<void()> m_then;
    int m_withinMs = 0;
    // The frame watch: the condition is looked at on the UI thread after each frame's
    // animations, and the swap that follows is timed on whichever thread renders.
    std::function<bool()> m_drawn;
    std::function<void(qint64)> m_frameThen;
    std::atomic<bool> m_frameDue = false;
    int m_visits = 0;
    qint64 m_visitStartNs = 0;
};
