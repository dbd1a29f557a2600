#pragma once

#include "screens/screen_state.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QtQmlIntegration>
#include <chrono>

class DataModel;

// The state of the four screens that end a guest visit and return to the start screen by
// themselves: print-only, print-and-QR, QR-only and no-QR. The view sets `kind` before it is
// complete. Creating the state starts the screen's time-out (one-shot, stopped with the state):
// when it ends while the screen is still shown, a new start screen fades in; once the screen is
// gone or replaced it does nothing. BACK TO START (not on the no-QR screen) replaces the screen
// with the named route "/second" and stays locked for backLock, so a second press does nothing.
//
// The event's values are read once, at creation, without following later changes.
class ResultScreenState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(bool isBackEnabled READ isBackEnabled NOTIFY isBackEnabledChanged)
    Q_PROPERTY(QUrl background READ background NOTIFY attached)
    Q_PROPERTY(QUrl stripPicture READ stripPicture NOTIFY attached)
    Q_PROPERTY(QString qrText READ qrText NOTIFY attached)

public:
    enum Kind
    {
        PrintOnly,  // the strip is printing; no upload
        PrintAndQr, // printing, and the strip's download page as a QR code
        QrOnly,     // no printer: the strip beside its QR code
        NoQr,       // the upload failed: no QR code, no button
    };
    Q_ENUM(Kind)

    static constexpr std::chrono::milliseconds backLock{200};

    explicit ResultScreenState(QObject *parent = nullptr);

    // Reads the event's values and starts the time-out: timeoutSecondsNoQrScreen on the no-QR
    // screen, timeoutSecondsQrScreen on the others; 0 ends it right after the screen is shown.
    void attach(AppContext *context) override;

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    bool isBackEnabled() const { return m_isBackEnabled; }
    // The event's start picture when the booking saved one, else the bundled background.
    QUrl background() const { return m_background; }
    // The strip of this visit.
    QUrl stripPicture() const { return m_stripPicture; }
    // The strip's download page: photo base address, "/", event id, "/", strip file name.
    QString qrText() const { return m_qrText; }

    // BACK TO START.
    Q_INVOKABLE void backToStart();

    // The background rule of every result screen, print-or-back included.
    static QUrl backgroundFor(const AppContext &context);
    // The composed strip of the visit: the strip folder, "/", the strip's file name.
    static QString stripFileOf(const DataModel &dataModel);
    // Whether a QR screen can show the download page of the strip `fileName` of the event
    // `eventId` (qrText): false, with a log line saying why, when no address can be built or no
    // QR symbol holds it. The screens that follow an upload ask this before they pick a QR
    // screen, so a guest never sees an empty QR box.
    static bool canShowQrCode(const QUrl &photoBaseUrl, const QString &eventId,
                              const QString &fileName);

signals:
    void kindChanged();
    void isBackEnabledChanged();
    void attached();

private:
    // Waits `remaining` in steps a timer can take (a timer counts to about 24 days at most).
    void waitForTimeOut(std::chrono::milliseconds remaining);
    void timeOut();
    void setBackEnabled(bool enabled);

    AppContext *m_context = nullptr;
    QTimer m_timeOut;
    std::chrono::milliseconds m_timeOutLeft{0}; // still to wait after the running step
    Kind m_kind = PrintOnly;
    bool m_isBackEnabled = true;
    QUrl m_background;
    QUrl m_stripPicture;
    QString m_qrText;
};
