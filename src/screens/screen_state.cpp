#include "screen_state.h"

#include "app/app_context.h"
#include "utility/log_categories.h"

void ScreenState::componentComplete()
{
    if (AppContext *context = AppContext::of(this))
        attach(context);
    else
        qCWarning(lcScreens) << metaObject()->className() << "has no AppContext in its engine";
}
