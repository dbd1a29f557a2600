#include "screen_state.h"

#include "app/app_context.h"
#include "app/detached_task.h"
#include "app/navigator.h"
#include "health/printer_watch.h"
#include "utility/log_categories.h"

namespace {

QCoro::Task<> clearHotFolderOf(PrinterWatch *watch)
{
    co_await watch->clearHotFolder();
}

} // namespace

void ScreenState::componentComplete()
{
    if (AppContext *context = AppContext::of(this))
        attach(context);
    else
        qCWarning(lcScreens) << metaObject()->className() << "has no AppContext in its engine";
}

bool ScreenState::isShown() const
{
    return m_navigator && m_navigator->isTopRoute(m_routeId);
}

void ScreenState::rememberRoute(Navigator *navigator)
{
    m_navigator = navigator;
    m_routeId = navigator ? navigator->topRouteId() : 0;
}

void ScreenState::clearHotFolderSoon(AppContext *context)
{
    runDetached(clearHotFolderOf(context->printerWatch()));
}
