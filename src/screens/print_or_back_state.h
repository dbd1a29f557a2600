#pragma once

#include "provider/visit_recorder.h"
#include "screens/screen_state.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQmlIntegration>
#include <qcorotask.h>

// The result screen of a visit when the kiosk prints: the strip over the event's start picture,
// BACK TO START and PRINT. PRINT copies the strip into the printer's hot folder, then either
// shows the print-only screen (print-only mode) or uploads the strip and shows the print-and-QR
// screen, or the no-QR screen when the upload fails or outlasts the guest's wait. The processing
// panel stays and PRINT stays inactive from the press until the screen is replaced; BACK TO START
// works throughout. A print still under way when the screen has been left runs to its end and then
// changes nothing.
//
// A failed copy is not caught: it ends the print action there (no upload, no next screen) and
// goes to the crash reporter as an uncaught error, after one log line.
class PrintOrBackState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(bool isPrintEnabled READ isPrintEnabled NOTIFY isPrintEnabledChanged)
    Q_PROPERTY(bool isBackEnabled READ isBackEnabled NOTIFY isBackEnabledChanged)
    Q_PROPERTY(QUrl background READ background NOTIFY attached)
    Q_PROPERTY(QUrl stripPicture READ stripPicture NOTIFY attached)

public:
    explicit PrintOrBackState(QObject *parent = nullptr);

    // Reads the event's values: the strip of the visit and the background picture.
    void attach(AppContext *context) override;

    bool isProcessing() const { return m_isProcessing; }
    bool isPrintEnabled() const { return m_isPrintEnabled; }
    bool isBackEnabled() const { return m_isBackEnabled; }
    QUrl background() const { return m_background; }
    QUrl stripPicture() const { return QUrl::fromLocalFile(m_stripFile); }

    Q_INVOKABLE void print();
    Q_INVOKABLE void backToStart();

signals:
    void isProcessingChanged();
    void isPrintEnabledChanged();
    void isBackEnabledChanged();
    void attached();

private:
    QCoro::Task<> printStrip();

    void setProcessing(bool processing);
    void setPrintEnabled(bool enabled);
    void setBackEnabled(bool enabled);

    AppContext *m_context = nullptr;
    bool m_isProcessing = false;
    bool m_isPrintEnabled = true;
    bool m_isBackEnabled = true;
    VisitRecorder::VisitId m_visit = VisitRecorder::noVisit; // the visit of the strip shown
    bool m_printStarted = false; // PRINT was pressed: the print action ends the visit
    QUrl m_background;
    QString m_stripFile;
};
