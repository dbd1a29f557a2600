#pragma once

#include "screens/screen_state.h"

#include <QObject>
#include <QString>
#include <QtQmlIntegration>

class ReleaseUpdateClient;

// The update notice over the booking form. Created once with the form, it runs the release
// check, shows the "Update Ready" card once a newer build's installer is downloaded and checked,
// and takes over the window's close requests for as long as it lives: a ready or put-off
// installer is started as the window closes (unless an installer closes it), a running download
// is dropped, and the window always closes.
class UpdaterWidgetState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool noticeShown READ noticeShown NOTIFY changed)
    Q_PROPERTY(QString version READ version NOTIFY changed)
    Q_PROPERTY(QString runningVersion READ runningVersion NOTIFY changed)

public:
    explicit UpdaterWidgetState(QObject *parent = nullptr);

    // Starts the check with the context's release settings and network, and intercepts the
    // close requests of the context's window.
    void attach(AppContext *context) override;

    // The client, once attached; nullptr before.
    ReleaseUpdateClient *client() const { return m_client; }

    // The card is shown while the update is ready, and only then.
    bool noticeShown() const;
    QString version() const;
    QString runningVersion() const;

    // "Later": hides the card; the installer stays and starts when the window closes.
    Q_INVOKABLE void later();
    // "Install Now": starts the installer; the kiosk keeps running.
    Q_INVOKABLE void installNow();

signals:
    void changed();

private:
    ReleaseUpdateClient *m_client = nullptr;
};
