#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <qcorotask.h>

class AppContext;

// The heartbeat's body for the kiosk of `context`: what the shared objects hold in memory (the
// screen shown, the booking and the counts since, the printer watch, the camera, the last error
// line) taken on the UI thread, which is cheap; then the file-system parts (the upload queue, the
// drives' free space, the paper count) read and the whole encoded in the context's health worker.
// An empty body when the context went away meanwhile.
QCoro::Task<QByteArray> gatherBoothStatus(QPointer<AppContext> context);

// The status's name of a screen ("start" for the StartScreen); empty for none.
QString statusScreenName(const QString &screen);
