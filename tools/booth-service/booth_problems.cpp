#include "booth_problems.h"

#include <QJsonValue>

namespace {

// A count of the kept status's group, or -1 when it is null.
qint64 countOf(const QJsonObject &group, QLatin1String field)
{
    const QJsonValue value = group.value(field);
    return value.isDouble() ? value.toInteger() : -1;
}

} // namespace

QLatin1String problemKey(BoothProblem problem)
{
    switch (problem) {
    case BoothProblem::Late:
        return QLatin1String("late");
    case BoothProblem::PrinterStalled:
        return QLatin1String("printerStalled");
    case BoothProblem::PaperLow:
        return QLatin1String("paperLow");
    case BoothProblem::UploadsWaiting:
        return QLatin1String("uploadsWaiting");
    case BoothProblem::UploadsRefused:
        return QLatin1String("uploadsRefused");
    case BoothProblem::DiskLow:
        return QLatin1String("diskLow");
    case BoothProblem::CameraMissing:
        return QLatin1String("cameraMissing");
    }
    return QLatin1String("unknown");
}

bool isPaperLow(const QJsonObject &paper)
{
    const qint64 left = countOf(paper, QLatin1String("left"));
    if (left < 0)
        return false;
    const qint64 roll = countOf(paper, QLatin1String("roll"));
    // left <= 10 % of the roll, in whole numbers
    return left <= paperLowFloor || (roll > 0 && left * 10 <= roll);
}

std::vector<BoothProblem> reportedProblems(const QJsonObject &status)
{
    std::vector<BoothProblem> problems;
    const QJsonObject hotFolder = status.value(QLatin1String("hotFolder")).toObject();
    if (hotFolder.value(QLatin1String("stalled")).toBool())
        problems.push_back(BoothProblem::PrinterStalled);
    if (isPaperLow(status.value(QLatin1String("paper")).toObject()))
        problems.push_back(BoothProblem::PaperLow);
    const QJsonObject queue = status.value(QLatin1String("queue")).toObject();
    if (countOf(queue, QLatin1String("waiting")) > 0)
        problems.push_back(BoothProblem::UploadsWaiting);
    if (countOf(queue, QLatin1String("refused")) > 0)
        problems.push_back(BoothProblem::UploadsRefused);
    const QJsonObject disk = status.value(QLatin1String("disk")).toObject();
    for (const QLatin1String drive :
         {QLatin1String("ordersFreeBytes"), QLatin1String("hotFolderFreeBytes")}) {
        const qint64 free = countOf(disk, drive);
        if (free >= 0 && free < lowDiskBytes) {
            problems.push_back(BoothProblem::DiskLow);
            break;
        }
    }
    const QJsonValue present =
        status.value(QLatin1String("camera")).toObject().value(QLatin1String("present"));
    if (present.isBool() && !present.toBool())
        problems.push_back(BoothProblem::CameraMissing);
    return problems;
}
