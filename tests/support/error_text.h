#pragma once

#include <QString>
#include <functional>
#include <qcorotask.h>

// The text of the error of type Error that a job throws; empty when it throws none. Any other
// exception goes through to the test.
template <typename Error> QString errorOf(const std::function<void()> &job)
{
    try {
        job();
    } catch (const Error &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// The same for a coroutine, run to its end on the event loop. (QCoro's waitFor never returns
// from a task that throws, so the error is caught inside a coroutine.)
template <typename Error, typename T> QString errorOf(QCoro::Task<T> task)
{
    return QCoro::waitFor([](QCoro::Task<T> task) -> QCoro::Task<QString> {
        try {
            co_await std::move(task);
        } catch (const Error &error) {
            co_return QString::fromUtf8(error.what());
        }
        co_return QString();
    }(std::move(task)));
}
