/*
 * Keeps the route stack as data and announces each change by signal. Pushes and replacements, by
 * screen or by route name, all end in show(), which cuts the stack to the screens to keep, appends
 * the new one and then emits. Error dialogs are tracked in a list of their own and leave the stack
 * alone.
 */
#include "navigator.h"

#include "utility/log_categories.h"

namespace {

struct Route
{
    QString name;
    QString screen;
};

const QList<Route> &routeTable()
{
    static const QList<Route> routes{
        {QStringLiteral("/"), Screen::LaunchForm},
        {QStringLiteral("/second"), Screen::StartScreen},
        {QStringLiteral("/camera"), Screen::FotoScreen},
        {QStringLiteral("/printOrBack"), Screen::PrintOrBackScreen},
        {QStringLiteral("/qrscreen"), Screen::PrintAndQrScreen},
        {QStringLiteral("/noqrscreen"), Screen::NoQrScreen},
    };
    return routes;
}

} // namespace

Navigator::Navigator(QObject *parent) : QObject(parent) {}

QString Navigator::screenForRoute(const QString &route)
{
    for (const Route &entry : routeTable())
        if (entry.name == route)
            return entry.screen;
    return {};
}

QStringList Navigator::routeNames()
{
    QStringList names;
    for (const Route &entry : routeTable())
        names.append(entry.name);
    return names;
}

void Navigator::start()
{
    // A repeated call does nothing once a route is shown.
    if (m_stack.isEmpty())
        show(0, screenForRoute(QStringLiteral("/")), PageRoute);
}

void Navigator::push(const QString &screen, Transition transition)
{
    show(m_stack.size(), screen, transition);
}

void Navigator::replace(const QString &screen, Transition transition)
{
    // On an empty stack the count would be -1; held at 0, replace then acts as a push.
    show(std::max<qsizetype>(m_stack.size() - 1, 0), screen, transition);
}

bool Navigator::pushNamed(const QString &route)
{
    const QString screen = namedScreen(route);
    if (!screen.isEmpty())
        push(screen, PageRoute);
    return !screen.isEmpty();
}

bool Navigator::replaceNamed(const QString &route)
{
    const QString screen = namedScreen(route);
    // An unknown route leaves the stack as it is and gives false.
    if (!screen.isEmpty())
        replace(screen, PageRoute);
    return !screen.isEmpty();
}

QString Navigator::namedScreen(const QString &route)
{
    const QString screen = screenForRoute(route);
    if (screen.isEmpty())
        qCWarning(lcNavigation) << "unknown route" << route;
    return screen;
}

// Keeps the bottom `keep` routes, which must not exceed the stack's size, and puts `screen` on
// top.
void Navigator::show(qsizetype keep, const QString &screen, Transition transition)
{
    if (screen == Screen::StartScreen) {
        // A new visit starts on a fresh start screen right above the booking form.
        const qsizetype earlierStart = m_stack.indexOf(Screen::StartScreen);
        // With LaunchForm, StartScreen, FotoScreen and PrintAndQrScreen stacked, replacing the top
        // by StartScreen comes in with keep 3; the earlier start screen at index 1 lowers it to 1,
        // leaving LaunchForm and the new StartScreen.
        if (earlierStart >= 0 && earlierStart < keep)
            keep = earlierStart;
    }
    m_stack = m_stack.first(keep);
    m_stack.append(screen);
    // Cut and extended in step with m_stack, so both lists keep the same length and the last id
    // belongs to the top route.
    m_routeIds = m_routeIds.first(keep);
    m_routeIds.append(++m_lastRouteId);
    qCDebug(lcNavigation) << "stack" << m_stack;
    // Both lists are already updated here, so a slot that asks for the top route gets the new one.
    emit navigationRequested(int(keep), screen, transition);
    emit stackChanged();
}

void Navigator::showErrorDialog(const QString &message)
{
    m_openDialogs.append(message);
    emit errorDialogRequested(message);
}

void Navigator::dialogClosed()
{
    // The newest message is dropped whichever dialog reports, so dialogs are expected to close
    // from the top down; a call with none open is ignored.
    if (!m_openDialogs.isEmpty())
        m_openDialogs.removeLast();
}
