/*
 * Turns requests to end that come from outside Qt into the signal requested(). On Windows a hidden
 * window and a console handler hear them; elsewhere a signal handler writes a byte into a socket
 * pair, and a QSocketNotifier on the other end picks it up in the event loop. Both routes end in
 * emitOnMainThread(), which finds the object through the listener its constructor registers.
 * Listener, signal pipe and handlers are process-wide, so the code needs no more than one instance
 * at a time.
 */
#include "stop_request.h"

#include <QPointer>

#ifdef _WIN32
#include <windows.h>
#else
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// The one instance that hears the requests; they come from outside Qt's event loop.
QPointer<StopRequest> &listener()
{
    static QPointer<StopRequest> instance;
    return instance;
}

void emitOnMainThread()
{
    // Queued, because the console handler runs on another thread: the signal is then emitted from
    // the event loop of the object's own thread. Without an instance the request is dropped.
    if (StopRequest *request = listener())
        QMetaObject::invokeMethod(request, &StopRequest::requested, Qt::QueuedConnection);
}

} // namespace

#ifdef _WIN32

struct StopRequest::Platform
{
    HWND window = nullptr;

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        switch (message) {
        case WM_CLOSE:
        case WM_ENDSESSION:
            // WM_ENDSESSION carries a zero wParam when the log-off was called off; the kiosk then
            // runs on.
            if (message == WM_CLOSE || wParam)
                emitOnMainThread();
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE; // the log-off may go on; WM_ENDSESSION then ends the kiosk
        default:
            return DefWindowProcW(window, message, wParam, lParam);
        }
    }

    // Called on a thread of the system's.
    static BOOL WINAPI consoleHandler(DWORD)
    {
        emitOnMainThread();
        return TRUE;
    }

    Platform()
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = windowProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = StopRequest::windowClassName;
        RegisterClassW(&windowClass);
        // A top-level window that is never shown: a message-only one would not receive the
        // broadcasts of log-off nor taskkill's WM_CLOSE. Qt's event loop dispatches its messages.
        window = CreateWindowExW(0, StopRequest::windowClassName, L"Fennic supervisor", 0, 0, 0, 0,
                                 0, nullptr, nullptr, windowClass.hInstance, nullptr);
        SetConsoleCtrlHandler(consoleHandler, TRUE);
    }

    ~Platform()
    {
        SetConsoleCtrlHandler(consoleHandler, FALSE);
        if (window)
            DestroyWindow(window);
    }
};

#else

namespace {

int signalPipe[2] = {-1, -1};

extern "C" void onStopSignal(int)
{
    // write() is async-signal-safe, which Qt's calls are not.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

struct StopRequest::Platform
{
    std::unique_ptr<QSocketNotifier> notifier;

    Platform()
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
            return;
        notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [] {
            char bytes[16];
            // Ends when the drained, non-blocking socket gives -1; a blocking one would hang the
            // event loop here.
            while (::read(signalPipe[0], bytes, sizeof bytes) > 0)
                emitOnMainThread();
        });
        struct sigaction action = {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        // Installed last, so the handler finds the pipe open; if socketpair() fails, the signals
        // keep their previous effect.
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            sigaction(signal, &action, nullptr);
    }

    ~Platform()
    {
        // The default action comes back first, so that no signal makes the handler write to a
        // closed descriptor.
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            sigaction(signal, &action, nullptr);
        notifier.reset();
        for (int &end : signalPipe) {
            if (end >= 0)
                ::close(end);
            end = -1;
        }
    }
};

#endif

StopRequest::StopRequest(QObject *parent) : QObject(parent)
{
    // Registered before the handlers exist, so that the first request already finds it.
    listener() = this;
    m_platform = std::make_unique<Platform>();
}

StopRequest::~StopRequest()
{
    m_platform.reset();
    listener() = nullptr;
}
