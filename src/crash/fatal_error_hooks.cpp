#include "fatal_error_hooks.h"

#include "platform/temporary_files.h"
#include "utility/error_type_name.h"

#include <QFile>
#include <QUuid>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <iterator>
#include <string>

#ifdef Q_OS_WIN
#include <cstdlib>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// The few system calls the signal handler makes: async-signal-safe ones on POSIX. Paths are
// wide on Windows: the report folder lies under the user's profile, whose name the ANSI code
// page may not be able to spell.
#ifdef Q_OS_WIN
using PathChar = wchar_t;
int openReport(const PathChar *path)
{
    // Binary: the C runtime's text mode would turn each line end into CR LF.
    return _wopen(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int renameReport(const PathChar *from, const PathChar *to)
{
    return _wrename(from, to);
}
void writeReport(int fd, const char *data, size_t size)
{
    [[maybe_unused]] const int written = _write(fd, data, static_cast<unsigned>(size));
}
void closeReport(int fd)
{
    _close(fd);
}
unsigned long long processId()
{
    return static_cast<unsigned long long>(_getpid());
}
#else
using PathChar = char;
int openReport(const PathChar *path)
{
    return ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
}
int renameReport(const PathChar *from, const PathChar *to)
{
    return std::rename(from, to);
}
void writeReport(int fd, const char *data, size_t size)
{
    [[maybe_unused]] const ssize_t written = ::write(fd, data, size);
}
void closeReport(int fd)
{
    ::close(fd);
}
unsigned long long processId()
{
    return static_cast<unsigned long long>(::getpid());
}
#endif

constexpr int fatalSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL
#ifdef SIGBUS
                                ,
                                SIGBUS
#endif
};

// Everything the signal handler needs, prepared while the process is still healthy.
struct SignalReport
{
    PathChar folder[1024] = {};
    char release[128] = {};
    char eventId[33] = {};
    char temporarySuffix[32] = {}; // ".<16 hex digits>.part", as temporaryName() makes it
};

SignalReport g_report;
bool g_installed = false;
FatalErrorHooks::TerminateRecorder g_recorder = nullptr;
std::terminate_handler g_previousTerminate = nullptr;

// A tiny async-signal-safe string builder over a fixed buffer, of bytes or of path characters
// (ASCII text widens to either).
template <typename Char> struct BasicBuffer
{
    static constexpr size_t capacity = 2048;
    Char data[capacity];
    size_t size = 0;

    template <typename Text> void add(const Text *text)
    {
        while (*text && size < capacity - 1)
            data[size++] = Char(*text++);
    }
    void add(unsigned long long number)
    {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = char('0' + number % 10);
            number /= 10;
        } while (number && count < 24);
        while (count && size < capacity - 1)
            data[size++] = Char(digits[--count]);
    }
};
using Buffer = BasicBuffer<char>;
using PathBuffer = BasicBuffer<PathChar>;

const char *signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGABRT:
        return "SIGABRT";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
#ifdef SIGBUS
    case SIGBUS:
        return "SIGBUS";
#endif
    }
    return "signal";
}

void writeSignalReport(int signal)
{
    const unsigned long long now = static_cast<unsigned long long>(std::time(nullptr));

    Buffer payload;
    payload.add("{\"event_id\":\"");
    payload.add(g_report.eventId);
    payload.add("\",\"timestamp\":");
    payload.add(now);
    payload.add(
        ",\"platform\":\"native\",\"level\":\"fatal\",\"logger\":\"fennicapp\",\"release\":\"");
    payload.add(g_report.release);
    payload.add("\",\"message\":{\"formatted\":\"Fatal signal ");
    payload.add(signalName(signal));
    payload.add("\"},\"exception\":{\"values\":[{\"type\":\"");
    payload.add(signalName(signal));
    payload.add("\",\"value\":\"Fatal signal ");
    payload.add(static_cast<unsigned long long>(signal));
    payload.add("\",\"mechanism\":{\"type\":\"signalhandler\",\"handled\":false}}]}}");

    Buffer envelope;
    envelope.add("{\"event_id\":\"");
    envelope.add(g_report.eventId);
    envelope.add("\"}\n{\"type\":\"event\",\"length\":");
    envelope.add(static_cast<unsigned long long>(payload.size));
    envelope.add("}\n");

    PathBuffer path;
    path.add(g_report.folder);
    path.add("/report-");
    path.add(now * 1000);
    path.add("-fatal-");
    path.add(processId());
    path.add(".envelope");
    path.data[path.size] = '\0';
    // Written under a name the queue does not list, then renamed, so a reader of the folder
    // never takes half a report: replaceFile's steps with async-signal-safe calls only. The
    // temporary's name is one that the next start's sweep knows, should the process not get as
    // far as the rename.
    PathBuffer partial;
    partial.add(path.data);
    partial.add(g_report.temporarySuffix);
    partial.data[partial.size] = '\0';

    const int fd = openReport(partial.data);
    if (fd < 0)
        return;
    writeReport(fd, envelope.data, envelope.size);
    writeReport(fd, payload.data, payload.size);
    writeReport(fd, "\n", 1);
    closeReport(fd);
    renameReport(partial.data, path.data);
}

void onFatalSignal(int signal)
{
    writeSignalReport(signal);
    // Die of the same signal with the default action, so the exit status stays honest.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

#ifdef Q_OS_WIN
// A crash on a thread that the C runtime did not start (the system's thread pool, a driver's)
// never reaches the signal handlers: the process's last chance records it, under the signal's
// name it would have had.
LPTOP_LEVEL_EXCEPTION_FILTER g_previousFilter = nullptr;

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS *exception)
{
    switch (exception->ExceptionRecord->ExceptionCode) {
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
        writeSignalReport(SIGILL);
        break;
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        writeSignalReport(SIGFPE);
        break;
    default:
        writeSignalReport(SIGSEGV);
    }
    // The report is written: the process ends here, with the exception's code as its exit code,
    // rather than going on to Windows Error Reporting, whose "stopped working" dialog would stay
    // on the kiosk's screen.
    return EXCEPTION_EXECUTE_HANDLER;
}
#endif

[[noreturn]] void onTerminate()
{
    QString type = QStringLiteral("std::terminate");
    QString message = QStringLiteral("terminate called without an active exception");
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception &error) {
            type = errorTypeName(error);
            message = QString::fromUtf8(error.what());
        } catch (...) {
            message = QStringLiteral("an exception of unknown type");
        }
    }
    if (g_recorder)
        g_recorder(type, message);
    // The report is written; abort without writing a second one from the signal handler.
    std::signal(SIGABRT, SIG_DFL);
#ifdef Q_OS_WIN
    // abort()'s exit code, without the "requested the Runtime to terminate" box that msvcrt's
    // abort() leaves on the screen (MinGW's runtime has no _set_abort_behavior to stop it).
    std::_Exit(3);
#else
    std::abort();
#endif
}

template <typename Char, typename Text> void copy(Char *target, size_t capacity, const Text &source)
{
    const size_t size = std::min(capacity - 1, size_t(source.size()));
    std::copy_n(source.data(), size, target);
    target[size] = Char(0);
}

} // namespace

void FatalErrorHooks::install(const QString &reportFolder, const QByteArray &release,
                              TerminateRecorder recorder)
{
#ifdef Q_OS_WIN
    copy(g_report.folder, std::size(g_report.folder), reportFolder.toStdWString());
#else
    copy(g_report.folder, std::size(g_report.folder), QFile::encodeName(reportFolder));
#endif
    copy(g_report.release, sizeof(g_report.release), release);
    copy(g_report.eventId, sizeof(g_report.eventId), QUuid::createUuid().toByteArray(QUuid::Id128));
    copy(g_report.temporarySuffix, sizeof(g_report.temporarySuffix),
         temporaryName(QString()).toLatin1());
    g_recorder = recorder;
    if (g_installed)
        return;
    g_installed = true;
    g_previousTerminate = std::set_terminate(onTerminate);
    for (int signal : fatalSignals)
        std::signal(signal, onFatalSignal);
#ifdef Q_OS_WIN
    g_previousFilter = SetUnhandledExceptionFilter(onUnhandledException);
#if defined(_MSC_VER) || defined(_UCRT)
    // The report is written: no "abort() has been called" box or error-reporting dialog left on
    // the kiosk's screen. (The Microsoft C runtimes only; msvcrt has no such setting.)
    _set_abort_behavior(0, _WRITE_ABORT_MSG | _CALL_REPORTFAULT);
#endif
#endif
}

void FatalErrorHooks::uninstall()
{
    if (!g_installed)
        return;
    g_installed = false;
    g_recorder = nullptr;
    std::set_terminate(g_previousTerminate);
    for (int signal : fatalSignals)
        std::signal(signal, SIG_DFL);
#ifdef Q_OS_WIN
    SetUnhandledExceptionFilter(g_previousFilter);
#endif
}
