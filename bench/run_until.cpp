/*
 * Spins a nested event loop until a 5 ms repeating check finds the condition true or the
 * single-shot timeout quits it.
 */
#include "run_until.h"

#include <QEventLoop>
#include <QTimer>

using namespace std::chrono_literals;

bool runUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.callOnTimeout(&loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(5ms);
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    loop.exec();
    // Asked once more, because the timeout may have ended the loop.
    return done();
}
