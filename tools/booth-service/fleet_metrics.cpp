/*
 * Turns a view of the fleet into the text Prometheus scrapes. Most measures pair a name and help
 * text with a small function that draws one optional number from a booth; a shared writer runs it
 * over the booths and leaves out those that have no value. The camera information and the free
 * disk space carry further labels, so they are written by loops of their own. Nothing is kept
 * between calls: each scrape is built from the view alone.
 */
#include "fleet_metrics.h"

#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

using Sample = std::function<std::optional<double>(const BoothState &)>;

// A number or a flag of the kept status, by group ("" for the status itself) and field, times
// `scale` (0.001: milliseconds as seconds).
Sample field(const char *group, const char *name, double scale = 1)
{
    // The function keeps the two pointers, not copies of the text, so `group` and `name` must
    // outlive it; string literals do.
    return [group, name, scale](const BoothState &booth) -> std::optional<double> {
        const QJsonObject &status = booth.record.status;
        // A missing group, or one that is not an object, becomes an empty object, so its fields
        // end up as "no value" below.
        const QJsonValue value = (*group ? status.value(QLatin1String(group)).toObject() : status)
                                     .value(QLatin1String(name));
        // Flags become 1 or 0 and ignore `scale`.
        if (value.isBool())
            return value.toBool() ? 1 : 0;
        if (value.isDouble())
            return value.toDouble() * scale;
        // Null, missing and text values all give no sample, which keeps "unknown" apart from a
        // real 0.
        return std::nullopt;
    };
}

// A whole number as such (a count of bytes to the last digit), any other as a decimal.
std::string sampleText(double value)
{
    // The bound is 2^53, up to which a double holds every whole number exactly; it also keeps the
    // cast to long long within range. A value of 24.5 fails the first test and is written as
    // "24.5" below.
    if (value == std::floor(value) && std::abs(value) <= 9007199254740992.0)
        return std::to_string(static_cast<long long>(value));
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

std::string boothLabel(const BoothState &booth)
{
    return "booth=\"" + metricLabelValue(booth.record.name.toStdString()) + "\"";
}

// Writes one gauge family: its HELP and TYPE lines once, then a sample for each booth with a
// value. The two header lines appear even when no booth has one. `name` and `help` go in
// unescaped, so they must stay free of line feeds.
void family(std::string &out, const FleetView &view, const std::string &name,
            const std::string &help, const Sample &sample)
{
    out += "# HELP fennic_booth_" + name + " " + help + "\n";
    out += "# TYPE fennic_booth_" + name + " gauge\n";
    for (const BoothState &booth : view.booths) {
        const std::optional<double> value = sample(booth);
        // Tests for presence, not for zero: a booth with 0 prints left still gets its sample.
        if (!value)
            continue;
        out += "fennic_booth_" + name + "{" + boothLabel(booth) + "} " + sampleText(*value) + "\n";
    }
}

} // namespace

std::string metricLabelValue(const std::string &value)
{
    // Works in a single pass over the input, so a backslash added here is not escaped again: a"b
    // becomes a\"b.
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
    // Goes into the help text of "up", so that it states the limit this view was made with.
    const std::string late = std::to_string(view.lateAfter.count());
    std::string out;
    out += "# HELP fennic_fleet_booths Booths whose last status the service keeps.\n"
           "# TYPE fennic_fleet_booths gauge\n"
           "fennic_fleet_booths " +
           std::to_string(view.booths.size()) + "\n";
    // Late booths are not left out: their other gauges go on repeating the last status received.
    // An alert on those values should therefore look at this one or at the heartbeat's age too.
    family(out, view, "up",
           "1 when the booth sent its status within the last " + late + " seconds, else 0.",
           [](const BoothState &booth) -> std::optional<double> { return booth.isLate() ? 0 : 1; });
    family(out, view, "heartbeat_age_seconds",
           "Seconds since the service last received the booth's status.",
           [](const BoothState &booth) -> std::optional<double> {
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
    family(out, view, "camera_battery_percent",
           "The camera's battery level in percent, where the camera reports one.",
           field("camera", "batteryPercent"));
    family(out, view, "camera_live_view_fps",
           "Frames a second the camera's live view gave, the last time it ran.",
           field("camera", "liveViewFps"));
    // The kiosk reports milliseconds; 850 is written as 0.85.
    family(out, view, "camera_shutter_to_file_seconds",
           "Seconds from the shutter to the photo's file written, of the last photo.",
           field("camera", "lastShutterToFileMs", 0.001));
    family(out, view, "camera_reconnects_today",
           "Times the camera came back today (the kiosk's day) after it was lost or failed.",
           field("camera", "reconnectsToday"));
    family(out, view, "visits", "Guests' visits since the booking.", field("", "visits"));

    // The camera's kind and model as labels of an information metric, always 1.
    out += "# HELP fennic_booth_camera_info The camera that opened last: its kind (dslr, webcam "
           "or simulated) and model.\n"
           "# TYPE fennic_booth_camera_info gauge\n";
    // Written by hand because `family` can add only the booth label. A booth without a kind gets
    // no sample, while a missing model only leaves its label empty.
    for (const BoothState &booth : view.booths) {
        const QJsonObject camera = booth.record.status.value(QLatin1String("camera")).toObject();
        const QJsonValue kind = camera.value(QLatin1String("kind"));
        if (!kind.isString())
            continue;
        out += "fennic_booth_camera_info{" + boothLabel(booth) + ",kind=\"" +
               metricLabelValue(kind.toString().toStdString()) + "\",model=\"" +
               metricLabelValue(camera.value(QLatin1String("model")).toString().toStdString()) +
               "\"} 1\n";
    }

    out += "# HELP fennic_booth_disk_free_bytes Free bytes on the drive of the order folders "
           "(drive=\"orders\") and of the hot folder (drive=\"hotFolder\").\n"
           "# TYPE fennic_booth_disk_free_bytes gauge\n";
    // Both drives belong to one family, so the header lines stand once above the loop and the
    // drive label tells the samples apart. A booth gets up to two samples, and one unknown drive
    // does not hold back the other.
    for (const BoothState &booth : view.booths) {
        for (const auto &[drive, name] : {std::pair{"orders", "ordersFreeBytes"},
                                          std::pair{"hotFolder", "hotFolderFreeBytes"}}) {
            // The function made by `field` is called at once, for this booth only.
            const std::optional<double> free = field("disk", name)(booth);
            if (!free)
                continue;
            out += "fennic_booth_disk_free_bytes{" + boothLabel(booth) + ",drive=\"" + drive +
                   "\"} " + sampleText(*free) + "\n";
        }
    }
    return out;
}
