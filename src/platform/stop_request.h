#pragma once

#include <QObject>
#include <memory>

// Hears that the system or a person asks this program to end: SIGTERM, SIGINT or SIGHUP on
// Linux; on Windows a close of its console (Ctrl+C, the console closed, log-off, shut-down) or a
// WM_CLOSE to its hidden window of the class below, which is what `taskkill /IM name` (without
// /F) and an installer that finds the window by its class send. Create one, on the main thread,
// per program; it emits `requested` there, once for each request.
class StopRequest : public QObject
{
    Q_OBJECT

public:
    static constexpr wchar_t windowClassName[] = L"FennicSupervisor";

    explicit StopRequest(QObject *parent = nullptr);
    ~StopRequest() override;

signals:
    void requested();

private:
    struct Platform;
    std::unique_ptr<Platform> m_platform;
};
