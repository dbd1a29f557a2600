#include "fleet_view.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {

QString timeText(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

BoothState stateAt(BoothRecord record, const QDateTime &now, std::chrono::seconds lateAfter)
{
    BoothState state;
    const qint64 elapsedMs = std::max<qint64>(0, record.receivedAt.msecsTo(now));
    state.secondsSinceHeartbeat = elapsedMs / 1000;
    if (elapsedMs >= std::chrono::milliseconds(lateAfter).count()) {
        state.problems.push_back(BoothProblem::Late);
        state.newestProblem = record.receivedAt.addSecs(lateAfter.count());
    }
    for (const auto &[problem, since] : record.problemsSince) {
        state.problems.push_back(problem);
        if (!state.newestProblem.isValid() || since > state.newestProblem)
            state.newestProblem = since;
    }
    state.record = std::move(record);
    return state;
}

} // namespace

FleetView fleetView(std::vector<BoothRecord> records, const QDateTime &now,
                    std::chrono::seconds lateAfter)
{
    FleetView view{now.toUTC(), lateAfter, {}};
    view.booths.reserve(records.size());
    for (BoothRecord &record : records)
        view.booths.push_back(stateAt(std::move(record), view.now, lateAfter));
    std::sort(view.booths.begin(), view.booths.end(), [](const BoothState &a, const BoothState &b) {
        const bool aHelp = !a.problems.empty(), bHelp = !b.problems.empty();
        if (aHelp != bHelp)
            return aHelp;
        if (aHelp && a.newestProblem != b.newestProblem)
            return a.newestProblem > b.newestProblem;
        return a.record.name < b.record.name;
    });
    return view;
}

QByteArray fleetJson(const FleetView &view)
{
    QJsonArray booths;
    for (const BoothState &booth : view.booths) {
        QJsonArray problems;
        for (const BoothProblem problem : booth.problems)
            problems.append(problemKey(problem));
        QJsonObject since;
        for (const auto &[problem, time] : booth.record.problemsSince)
            since.insert(problemKey(problem), timeText(time));
        if (!booth.problems.empty() && booth.problems.front() == BoothProblem::Late)
            since.insert(problemKey(BoothProblem::Late),
                         timeText(booth.record.receivedAt.addSecs(view.lateAfter.count())));
        booths.append(QJsonObject{
            {QLatin1String("booth"), booth.record.name},
            {QLatin1String("receivedAt"), timeText(booth.record.receivedAt)},
            {QLatin1String("secondsSinceHeartbeat"), booth.secondsSinceHeartbeat},
            {QLatin1String("problems"), problems},
            {QLatin1String("problemsSince"), since},
            {QLatin1String("status"), booth.record.status},
        });
    }
    const QJsonObject fleet{
        {QLatin1String("generatedAt"), timeText(view.now)},
        {QLatin1String("lateAfterSeconds"), qint64(view.lateAfter.count())},
        {QLatin1String("booths"), booths},
    };
    return QJsonDocument(fleet).toJson(QJsonDocument::Indented);
}
