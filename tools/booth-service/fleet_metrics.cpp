#include "fleet_metrics.h"

#include <QJsonObject>
#include <QJsonValue>
#include <functional>
#include <optional>

namespace {

using Sample = std::function<std::optional<qint64>(const BoothState &)>;

// A count or a flag of the kept status, by group ("" for the status itself) and field.
Sample field(const char *group, const char *name)
{
    return [group, name](const BoothState &booth) -> std::optional<qint64> {
        const QJsonObject &status = booth.record.status;
        const QJsonValue value = (*group ? status.value(QLatin1String(group)).toObject() : status)
                                     .value(QLatin1String(name));
        if (value.isBool())
            return value.toBool() ? 1 : 0;
        if (value.isDouble())
            return value.toInteger();
        return std::nullopt;
    };
}

void family(std::string &out, const FleetView &view, const std::string &name,
            const std::string &help, const Sample &sample)
{
    out += "# HELP fennic_booth_" + name + " " + help + "\n";
    out += "# TYPE fennic_booth_" + name + " gauge\n";
    for (const BoothState &booth : view.booths) {
        const std::optional<qint64> value = sample(booth);
        if (!value)
            continue;
        out += "fennic_booth_" + name + "{booth=\"" +
               metricLabelValue(booth.record.name.toStdString()) + "\"} " + std::to_string(*value) +
               "\n";
    }
}

} // namespace

std::string metricLabelValue(const std::string &value)
{
    std::string out;
    for (const char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string fleetMetrics(const FleetView &view)
{
    const std::string late = std::to_string(view.lateAfter.count());
    std::string out;
    out += "# HELP fennic_fleet_booths Booths whose last status the service keeps.\n"
           "# TYPE fennic_fleet_booths gauge\n"
           "fennic_fleet_booths " +
           std::to_string(view.booths.size()) + "\n";
    family(out, view, "up",
           "1 when the booth sent its status within the last " + late + " seconds, else 0.",
           [](const BoothState &booth) -> std::optional<qint64> { return !booth.isLate(); });
    family(out, view, "heartbeat_age_seconds",
           "Seconds since the service last received the booth's status.",
           [](const BoothState &booth) -> std::optional<qint64> {
               return booth.secondsSinceHeartbeat;
           });
    family(out, view, "prints_left", "Prints left on the printer's roll, as the kiosk counts them.",
           field("paper", "left"));
    family(out, view, "printer_stalled",
           "1 when prints lie in the hot folder for too long (paper, ribbon, printing software).",
           field("hotFolder", "stalled"));
    family(out, view, "printer_failing",
           "1 when the kiosk's last copy into the hot folder failed and none has succeeded since.",
           field("hotFolder", "failing"));
    family(out, view, "hot_folder_waiting", "Prints waiting in the printer's hot folder.",
           field("hotFolder", "waiting"));
    family(out, view, "prints_deleted_unprinted",
           "Prints the kiosk copied into the hot folder and later deleted unprinted, since the "
           "booking.",
           field("hotFolder", "deletedUnprinted"));
    family(out, view, "queue_waiting", "Strips waiting in the kiosk's upload retry queue.",
           field("queue", "waiting"));
    family(out, view, "queue_refused", "Strips the booth service refused for good.",
           field("queue", "refused"));
    family(out, view, "camera_present", "1 when the kiosk has its camera, else 0.",
           field("camera", "present"));
    family(out, view, "visits", "Guests' visits since the booking.", field("", "visits"));

    out += "# HELP fennic_booth_disk_free_bytes Free bytes on the drive of the order folders "
           "(drive=\"orders\") and of the hot folder (drive=\"hotFolder\").\n"
           "# TYPE fennic_booth_disk_free_bytes gauge\n";
    for (const BoothState &booth : view.booths) {
        for (const auto &[drive, name] : {std::pair{"orders", "ordersFreeBytes"},
                                          std::pair{"hotFolder", "hotFolderFreeBytes"}}) {
            const std::optional<qint64> free = field("disk", name)(booth);
            if (!free)
                continue;
            out += "fennic_booth_disk_free_bytes{booth=\"" +
                   metricLabelValue(booth.record.name.toStdString()) + "\",drive=\"" + drive +
                   "\"} " + std::to_string(*free) + "\n";
        }
    }
    return out;
}
