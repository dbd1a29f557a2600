#include "screen_state.h"

#include "app/app_context.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcScreens, "fennic.screens", QtInfoMsg)

void ScreenState::componentComplete()
{
    if (AppContext *context = AppContext::of(this))
        attach(context);
    else
        qCWarning(lcScreens) << metaObject()->className() << "has no AppContext in its engine";
}
