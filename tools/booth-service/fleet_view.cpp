/*
 * Turns the stored records into the fleet as seen at one moment, and that view into JSON.
 * fleetView() passes the records through stateAt(), which adds lateness to the problems a booth
 * reported, and then sorts the booths by urgency. Nothing here reads a clock or the store: time,
 * records and late limit come from the caller, so equal input gives an equal view.
 */
#include "fleet_view.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <limits>

namespace {

QString timeText(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

BoothState stateAt(BoothRecord record, const QDateTime &now, std::chrono::seconds lateAfter)
{
    BoothState state;
    // Floored at 0 for a clock set back: received at 12:00:10 and seen at 12:00:05 counts as 0
    // seconds, not -5.
    const qint64 elapsedMs = std::max<qint64>(0, record.receivedAt.msecsTo(now));
    state.secondsSinceHeartbeat = elapsedMs / 1000;
    std::map<BoothProblem, QDateTime> since = record.problemsSince;
    // Compared in milliseconds, with the limit itself counting as late. With 180 s and a status
    // from 12:00:00, the booth is late from 12:03:00.000 on, and 12:03:00 is also the start noted
    // for it.
    if (elapsedMs >= std::chrono::milliseconds(lateAfter).count())
        since[BoothProblem::Late] = record.receivedAt.addSecs(lateAfter.count());
    // The map runs in the order of BoothProblem, so the first one pushed is the heaviest and sets
    // the rank. Of the problems sharing that rank the newest start wins: 10:00 and 10:20 give
    // 10:20.
    for (const auto &[problem, time] : since) {
        state.problems.push_back(problem);
        if (problemRank(problem) == problemRank(state.problems.front()) &&
            (!state.heaviestSince.isValid() || time > state.heaviestSince))
            state.heaviestSince = time;
    }
    // Moved last, as receivedAt and problemsSince are read from it above.
    state.record = std::move(record);
    return state;
}

} // namespace

std::optional<Urgency> BoothState::urgency() const
{
    if (problems.empty())
        return std::nullopt;
    return urgencyOf(problems.front());
}

FleetView fleetView(std::vector<BoothRecord> records, const QDateTime &now,
                    std::chrono::seconds lateAfter)
{
    FleetView view{now.toUTC(), lateAfter, {}};
    view.booths.reserve(records.size());
    for (BoothRecord &record : records)
        view.booths.push_back(stateAt(std::move(record), view.now, lateAfter));
    // Without problems a booth weighs less than with any.
    const auto weight = [](const BoothState &booth) {
        // The largest int puts booths without problems behind those with one.
        return booth.problems.empty() ? std::numeric_limits<int>::max()
                                      : problemRank(booth.problems.front());
    };
    std::sort(view.booths.begin(), view.booths.end(),
              [&](const BoothState &a, const BoothState &b) {
                  if (weight(a) != weight(b))
                      return weight(a) < weight(b);
                  // The newer start comes first. Two booths without problems both hold an invalid
                  // time, which compares equal, so they fall through to their names.
                  if (a.heaviestSince != b.heaviestSince)
                      return a.heaviestSince > b.heaviestSince;
                  // Compared character by character, so "booth10" comes before "Booth2". Names
                  // alike but for case are settled by the exact spelling, which keeps the order
                  // the same from one call to the next.
                  const int byName = a.record.name.compare(b.record.name, Qt::CaseInsensitive);
                  return byName != 0 ? byName < 0 : a.record.name < b.record.name;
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
        // Lateness is worked out from the clock and not kept in the record, so its start is added
        // here by the same sum as in stateAt().
        if (booth.isLate())
            since.insert(problemKey(BoothProblem::Late),
                         timeText(booth.record.receivedAt.addSecs(view.lateAfter.count())));
        const std::optional<Urgency> urgency = booth.urgency();
        // "help" is null for a booth without problems, so the key is there for a reader in any
        // case.
        booths.append(QJsonObject{
            {QLatin1String("booth"), booth.record.name},
            {QLatin1String("receivedAt"), timeText(booth.record.receivedAt)},
            {QLatin1String("secondsSinceHeartbeat"), booth.secondsSinceHeartbeat},
            {QLatin1String("help"), !urgency                   ? QJsonValue(QJsonValue::Null)
                                    : *urgency == Urgency::Now ? QStringLiteral("now")
                                                               : QStringLiteral("soon")},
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
