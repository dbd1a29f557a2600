#include "updater_widget_state.h"

#include "app/app_context.h"
#include "app/detached_task.h"
#include "health/supervisor_link.h"
#include "update/release_update_client.h"

#include <QPointer>

UpdaterWidgetState::UpdaterWidgetState(QObject *parent) : ScreenState(parent) {}

void UpdaterWidgetState::attach(AppContext *context)
{
    if (m_client)
        return; // one check per notice
    const KioskSettings &settings = context->settings();
    m_client = new ReleaseUpdateClient(context->network(),
                                       {.release = settings.release,
                                        .runningVersion = settings.version,
                                        .downloadsFolder = settings.downloadsFolder},
                                       this);
    connect(m_client, &ReleaseUpdateClient::stateChanged, this, &UpdaterWidgetState::changed);
    // From now on a close request reaches the client first. Once the notice is gone (the kiosk
    // is shutting down), the window simply closes.
    context->windowManager()->setCloseHandler([client = QPointer(m_client)](WindowClose close) {
        if (client)
            client->windowClosing(close);
        return true;
    });
    // The installer ends the kiosk: the supervisor must not start it again.
    if (SupervisorLink *supervisor = context->supervisorLink())
        connect(m_client, &ReleaseUpdateClient::installerStarted, supervisor,
                &SupervisorLink::tellEnding);
    runDetached(m_client->run());
    emit changed();
}

bool UpdaterWidgetState::noticeShown() const
{
    return m_client && m_client->state() == ReleaseUpdateClient::State::Ready;
}

QString UpdaterWidgetState::version() const
{
    return m_client ? m_client->version() : QString();
}

QString UpdaterWidgetState::runningVersion() const
{
    return m_client ? m_client->runningVersion() : QString();
}

void UpdaterWidgetState::later()
{
    if (m_client)
        m_client->putOff();
}

void UpdaterWidgetState::installNow()
{
    if (m_client)
        m_client->install();
}
