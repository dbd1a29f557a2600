#pragma once

#include <QString>
#include <functional>

// The kiosk's plain log lines: each goes to standard output and, once a log folder is set, to
// that folder's file of the day ("kiosk-yyyy-MM-dd.log") so an operator can read an event back.
// Another program of the kiosk's names its own files ("supervisor-yyyy-MM-dd.log"): two
// programs never write one file.
// Qt's categorised messages go to standard error and to the same file.
namespace KioskLog {

void setFolder(const QString &folder, const QString &filePrefix = QStringLiteral("kiosk"));
QString currentFile();
void line(const QString &text);
void installMessageHandler();
// Also hands every plain line to the observer (tests read the lines there); nullptr stops it.
void setLineObserver(std::function<void(const QString &)> observer);
// The last line that told of an error, for a remote look at the kiosk: a plain line that starts
// with "Error", or a categorised message of warning level or above (once the message handler is
// installed), as "<category>: <message>". Empty while there was none.
QString lastErrorLine();

} // namespace KioskLog
