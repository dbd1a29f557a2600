/*
 * Turns each recorded signal into text: argument 1 is the screen name, argument 2 the transition,
 * whose enum key QMetaEnum supplies.
 */
#include "navigation_requests.h"

#include "app/navigator.h"

#include <QMetaEnum>

QStringList requestsOf(const QSignalSpy &navigation)
{
    QStringList requests;
    for (const QList<QVariant> &request : navigation)
        requests << request[1].toString() + QLatin1Char(' ') +
                        QString::fromLatin1(QMetaEnum::fromType<Navigator::Transition>().valueToKey(
                            request[2].value<Navigator::Transition>()));
    return requests;
}
