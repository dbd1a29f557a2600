/*
 * Ties a screen's state to the route on top when attach() runs, so isShown() turns false once
 * another route is on top or the navigator is gone.
 */
#include "screen_state.h"

#include "app/app_context.h"
#include "app/navigator.h"
#include "utility/log_categories.h"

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
