#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <optional>

// What passes between the supervisor (tools/fennic-supervisor) and the kiosk it starts.
//
// The supervisor listens on a local socket of its own (a QLocalServer) and hands the kiosk its
// name, with what the kiosk shows and reports of the restarts, in the environment. Over the
// socket the kiosk's UI thread writes one word a line: "alive" every second, "ending" once it
// knows that its coming end is its own choice (an installer has been started or is closing it).
// The supervisor writes "close" to have the kiosk close its window deliberately.
namespace Supervision {

inline constexpr char channelVariable[] = "FENNIC_SUPERVISOR_CHANNEL";
inline constexpr char restartsTodayVariable[] = "FENNIC_RESTARTS_TODAY";
inline constexpr char lastRestartVariable[] = "FENNIC_LAST_RESTART";
inline constexpr char restartsStoppedVariable[] = "FENNIC_RESTARTS_STOPPED";

inline constexpr char aliveWord[] = "alive\n";
inline constexpr char endingWord[] = "ending\n";
inline constexpr char closeWord[] = "close\n";

// The exit code of a kiosk whose window closed (the operator's close, an installer's close): the
// one end the supervisor does not answer with a new start.
inline constexpr int deliberateExitCode = 0;

} // namespace Supervision

// What the supervisor told the kiosk at its start. Empty for a kiosk started by hand.
struct SupervisedStart
{
    QString channel;                  // the supervisor's local socket; empty: no supervisor
    std::optional<int> restartsToday; // restarts of the kiosk since midnight
    QString lastRestart;              // the cause of the last one, e.g. "crashed (signal 11)"
    // Set when the supervisor stopped restarting a kiosk that kept ending: what happened. This
    // run is its last start, so that the operator sees it.
    QString restartsStopped;

    static SupervisedStart fromEnvironment(const QProcessEnvironment &environment);
};
