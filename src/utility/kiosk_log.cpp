/*
 * Sends plain lines and Qt's messages through one shared state to a file per day, opened by the
 * first line that needs it. Both paths end in appendToFile() and, for errors, rememberError().
 * Each takes the one mutex for itself, so neither may be called with it held.
 */
#include "kiosk_log.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <cstdio>

namespace {

struct LogFile
{
    // Guards all the fields below, as lines may come from several threads.
    QMutex mutex;
    std::function<void(const QString &)> observer;
    QString folder;
    QString filePrefix;
    QString lastError;
    // The day the open file belongs to; a line on another day makes appendToFile() change files.
    QDate day;
    QFile file;
};

LogFile &logFile()
{
    static LogFile log;
    return log;
}

QString fileFor(const LogFile &log, const QDate &day)
{
    return log.folder + QLatin1Char('/') + log.filePrefix + QLatin1Char('-') +
           day.toString(Qt::ISODate) + QStringLiteral(".log");
}

// Appends one line to the file of the day; a log that cannot be written is left alone.
void appendToFile(const QByteArray &utf8Line)
{
    LogFile &log = logFile();
    QMutexLocker lock(&log.mutex);
    if (log.folder.isEmpty())
        return;
    const QDate today = QDate::currentDate();
    // A line at 23:59 and the next at 00:01 go to two files. After a failed open the file stays
    // closed, so the next line tries again.
    if (log.day != today || !log.file.isOpen()) {
        log.file.close();
        log.day = today;
        log.file.setFileName(fileFor(log, today));
        if (!log.file.open(QIODevice::Append | QIODevice::Text))
            return;
    }
    log.file.write(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz ")).toUtf8());
    log.file.write(utf8Line);
    log.file.write("\n");
    // Hands the line over at once, so it isn't left in the buffer if the process dies.
    log.file.flush();
}

void rememberError(const QString &line)
{
    QMutexLocker lock(&logFile().mutex);
    logFile().lastError = line;
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QByteArray text = qFormatLogMessage(type, context, message).toLocal8Bit();
    std::fprintf(stderr, "%s\n", text.constData());
    const QByteArray category(context.category ? context.category : "default");
    appendToFile(category + ": " + text);
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        rememberError(QString::fromUtf8(category) + QStringLiteral(": ") + message);
}

} // namespace

void KioskLog::setFolder(const QString &folder, const QString &filePrefix)
{
    QDir().mkpath(folder);
    LogFile &log = logFile();
    QMutexLocker lock(&log.mutex);
    // Closing makes the next line open a file under the new folder and prefix, even on the same
    // day.
    log.file.close();
    log.folder = folder;
    log.filePrefix = filePrefix;
}

QString KioskLog::currentFile()
{
    LogFile &log = logFile();
    QMutexLocker lock(&log.mutex);
    return log.folder.isEmpty() ? QString() : fileFor(log, QDate::currentDate());
}

void KioskLog::line(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fprintf(stdout, "%s\n", utf8.constData());
    std::fflush(stdout);
    appendToFile(utf8);
    if (text.startsWith(QLatin1String("Error")))
        rememberError(text);
    // The observer is copied under the lock but called without it: the mutex isn't recursive, so
    // an observer that logs or asks for lastErrorLine() would otherwise deadlock.
    std::function<void(const QString &)> observer;
    {
        QMutexLocker lock(&logFile().mutex);
        observer = logFile().observer;
    }
    if (observer)
        observer(text);
}

void KioskLog::setLineObserver(std::function<void(const QString &)> observer)
{
    QMutexLocker lock(&logFile().mutex);
    logFile().observer = std::move(observer);
}

QString KioskLog::lastErrorLine()
{
    QMutexLocker lock(&logFile().mutex);
    return logFile().lastError;
}

void KioskLog::installMessageHandler()
{
    qInstallMessageHandler(messageHandler);
}
