/*
 * Reads the supervisor's variables into a SupervisedStart, the channel deciding whether the others
 * count.
 */
#include "supervision.h"

SupervisedStart SupervisedStart::fromEnvironment(const QProcessEnvironment &environment)
{
    const auto value = [&environment](const char *name) {
        return environment.value(QString::fromLatin1(name));
    };
    SupervisedStart start;
    start.channel = value(Supervision::channelVariable);
    if (start.channel.isEmpty())
        return start; // the other values mean nothing without a supervisor
    // toInt() also gives 0 for text that is no number; the flag tells the two apart, and
    // unreadable or negative counts leave restartsToday empty.
    bool isNumber = false;
    const int restarts = value(Supervision::restartsTodayVariable).toInt(&isNumber);
    if (isNumber && restarts >= 0)
        start.restartsToday = restarts;
    start.lastRestart = value(Supervision::lastRestartVariable);
    start.restartsStopped = value(Supervision::restartsStoppedVariable);
    return start;
}
