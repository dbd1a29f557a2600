/*
 * Turns a booth's kept status into a list of problems, and gives a problem its name, rank and
 * urgency. reportedProblems takes the groups out of the status and tests them in one pass, partly
 * through the paper and battery tests, which also work on a single group. Null or missing values
 * report nothing. Urgency is derived from rank, so changing a rank can change both.
 */
#include "booth_problems.h"

#include <QJsonValue>

namespace {

// A count of the kept status's group, or -1 when it is null.
qint64 countOf(const QJsonObject &group, QLatin1String field)
{
    // A missing field also gives -1. The number must be whole: toInteger() turns a fraction into
    // 0, so 12.5 prints left would read as none.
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
    case BoothProblem::PrinterFailing:
        return QLatin1String("printerFailing");
    case BoothProblem::CameraMissing:
        return QLatin1String("cameraMissing");
    case BoothProblem::PaperOut:
        return QLatin1String("paperOut");
    case BoothProblem::CameraBatteryLow:
        return QLatin1String("cameraBatteryLow");
    case BoothProblem::UploadsRefused:
        return QLatin1String("uploadsRefused");
    case BoothProblem::PaperLow:
        return QLatin1String("paperLow");
    case BoothProblem::DiskLow:
        return QLatin1String("diskLow");
    case BoothProblem::UploadsWaiting:
        return QLatin1String("uploadsWaiting");
    }
    return QLatin1String("unknown");
}

Urgency urgencyOf(BoothProblem problem)
{
    // The cut-off is PaperOut's own rank, 3, so CameraMissing (2) is Now and CameraBatteryLow (4)
    // is Soon.
    return problemRank(problem) <= problemRank(BoothProblem::PaperOut) ? Urgency::Now
                                                                       : Urgency::Soon;
}

int problemRank(BoothProblem problem)
{
    switch (problem) {
    case BoothProblem::Late:
        return 0;
    case BoothProblem::PrinterStalled:
    case BoothProblem::PrinterFailing:
        return 1;
    case BoothProblem::CameraMissing:
        return 2;
    case BoothProblem::PaperOut:
        return 3;
    case BoothProblem::CameraBatteryLow:
        return 4;
    case BoothProblem::UploadsRefused:
        return 5;
    case BoothProblem::PaperLow:
        return 6;
    case BoothProblem::DiskLow:
        return 7;
    case BoothProblem::UploadsWaiting:
        return 8;
    }
    return 9;
}

bool isPaperOut(const QJsonObject &paper)
{
    return countOf(paper, QLatin1String("left")) == 0;
}

bool isCameraBatteryLow(const QJsonObject &camera)
{
    const qint64 percent = countOf(camera, QLatin1String("batteryPercent"));
    return percent >= 0 && percent < cameraBatteryLowPercent;
}

bool isPaperLow(const QJsonObject &paper)
{
    const qint64 left = countOf(paper, QLatin1String("left"));
    // Leaves out the unknown count (-1) and the empty roll, so PaperLow and PaperOut are never
    // reported together.
    if (left <= 0)
        return false;
    // With a roll of 700, 70 left is low (700 <= 700) and 71 is not (710). With a roll of 200, the
    // floor makes 30 low. An unknown roll leaves only the floor.
    const qint64 roll = countOf(paper, QLatin1String("roll"));
    // left <= 10 % of the roll, in whole numbers
    return left <= paperLowFloor || (roll > 0 && left * 10 <= roll);
}

std::vector<BoothProblem> reportedProblems(const QJsonObject &status)
{
    const QJsonObject hotFolder = status.value(QLatin1String("hotFolder")).toObject();
    const QJsonObject paper = status.value(QLatin1String("paper")).toObject();
    const QJsonObject queue = status.value(QLatin1String("queue")).toObject();
    const QJsonObject disk = status.value(QLatin1String("disk")).toObject();
    const QJsonObject camera = status.value(QLatin1String("camera")).toObject();
    const QJsonValue present = camera.value(QLatin1String("present"));
    bool diskLow = false;
    for (const QLatin1String drive :
         {QLatin1String("ordersFreeBytes"), QLatin1String("hotFolderFreeBytes")}) {
        const qint64 free = countOf(disk, drive);
        // One low drive is enough, and two still give a single DiskLow. Without the check for -1,
        // an unknown drive would count as full.
        diskLow = diskLow || (free >= 0 && free < lowDiskBytes);
    }

    std::vector<BoothProblem> problems;
    const auto reportIf = [&problems](bool reported, BoothProblem problem) {
        if (reported)
            problems.push_back(problem);
    };
    // The order of these calls is the order of the result, which must follow the enum.
    reportIf(hotFolder.value(QLatin1String("stalled")).toBool(), BoothProblem::PrinterStalled);
    reportIf(hotFolder.value(QLatin1String("failing")).toBool(), BoothProblem::PrinterFailing);
    // toBool() alone gives false for null too, which would report a camera of unknown state as
    // missing.
    reportIf(present.isBool() && !present.toBool(), BoothProblem::CameraMissing);
    reportIf(isPaperOut(paper), BoothProblem::PaperOut);
    reportIf(isCameraBatteryLow(camera), BoothProblem::CameraBatteryLow);
    reportIf(countOf(queue, QLatin1String("refused")) > 0, BoothProblem::UploadsRefused);
    reportIf(isPaperLow(paper), BoothProblem::PaperLow);
    reportIf(diskLow, BoothProblem::DiskLow);
    reportIf(countOf(queue, QLatin1String("waiting")) > 0, BoothProblem::UploadsWaiting);
    return problems;
}
