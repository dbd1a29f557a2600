/*
 * Runs a task inside a second coroutine that catches what the task throws and reports it, so the
 * caller neither awaits nor catches anything.
 */
#include "detached_task.h"

#include "crash/crash_reporter.h"
#include "utility/error_type_name.h"
#include "utility/log_categories.h"

#include <exception>

namespace {

void reportUncaught(const QString &type, const QString &message)
{
    if (CrashReporter *reporter = CrashReporter::instance())
        reporter->captureException(type, message);
    else
        qCCritical(lcTasks).noquote() << "uncaught error in a detached task:" << type << message;
}

QCoro::Task<> guard(QCoro::Task<> task)
{
    try {
        // Awaiting the task rethrows its exception here, inside the try block.
        co_await std::move(task);
    } catch (const std::exception &error) {
        reportUncaught(errorTypeName(error), QString::fromUtf8(error.what()));
    } catch (...) {
        reportUncaught(QStringLiteral("unknown"), QStringLiteral("an exception of unknown type"));
    }
}

} // namespace

void runDetached(QCoro::Task<> task)
{
    // Dropping the returned task does not stop it: a QCoro coroutine runs on to its end.
    guard(std::move(task));
}
