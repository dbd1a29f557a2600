#pragma once

#include "screens/screen_state.h"

#include <QObject>
#include <QUrl>
#include <QtQmlIntegration>
#include <qcorotask.h>

// The attract screen before each guest visit. Creating it prepares the visit (empties the
// capture model, the hot folder and the camera's picture folder); it then shows the event's
// start picture, or the default one, and a tap starts the capture.
class StartScreenState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QUrl picture READ picture NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    enum Status
    {
        Checking, // the existence check of the start picture runs
        Failed,   // the check failed: errorText says why
        Ready,    // picture is the event's start picture or the default one
    };
    Q_ENUM(Status)

    explicit StartScreenState(QObject *parent = nullptr);

    // The creation steps with the shared objects of `context`, then the first check.
    void attach(AppContext *context) override;

    Status status() const { return m_status; }
    QUrl picture() const { return m_picture; }
    QString errorText() const { return m_errorText; }

    // Checks again whether the event's start picture exists (each time the screen is shown).
    Q_INVOKABLE void checkPicture();
    // A tap on the picture: the capture screen comes in over this one.
    Q_INVOKABLE void handleTap();

signals:
    void changed();

private:
    QCoro::Task<> checkFileExists(QString path, int check);

    AppContext *m_context = nullptr;
    Status m_status = Checking;
    QUrl m_picture;
    QString m_errorText;
    int m_checks = 0; // the latest check wins
};
