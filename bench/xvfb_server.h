#pragma once

#include <QProcess>
#include <QString>

// An X server of its own for a benchmark: Xvfb on the first free display from :90 on, one
// 1920 x 1080 screen at 24 bits, no TCP; stopped when this object goes.
class XvfbServer
{
public:
    XvfbServer();
    ~XvfbServer();

    bool isRunning() const { return !m_display.isEmpty(); }
    QString display() const { return m_display; } // e.g. ":90"
    QString errorText() const { return m_error; }

private:
    QProcess m_process;
    QString m_display;
    QString m_error;
};
