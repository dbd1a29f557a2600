#include "fleet_page.h"

#include "html_text.h"

#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int reloadSeconds = 30;
// Between a number and its unit, so that a narrow column never parts them.
const std::string nbsp = "\u00a0";

std::string escaped(const QString &text)
{
    return htmlEscaped(text.toStdString());
}

std::string number(qint64 value)
{
    return std::to_string(value);
}

// "45 s", "12 min", "3 h 5 min", "2 d".
std::string ageText(qint64 seconds)
{
    if (seconds < 60)
        return number(std::max<qint64>(seconds, 0)) + nbsp + "s";
    if (seconds < 3600)
        return number(seconds / 60) + nbsp + "min";
    if (seconds < 48 * 3600) {
        const qint64 minutes = seconds / 60 % 60;
        return number(seconds / 3600) + nbsp + "h" +
               (minutes ? " " + number(minutes) + nbsp + "min" : "");
    }
    return number(seconds / 86400) + nbsp + "d";
}

std::string bytesText(qint64 bytes)
{
    char text[32];
    if (bytes >= qint64(1) << 30)
        std::snprintf(text, sizeof text, "%.1f\u00a0GiB", double(bytes) / double(qint64(1) << 30));
    else if (bytes >= qint64(1) << 20)
        std::snprintf(text, sizeof text, "%lld\u00a0MiB", static_cast<long long>(bytes >> 20));
    else
        std::snprintf(text, sizeof text, "%lld\u00a0KiB", static_cast<long long>(bytes >> 10));
    return text;
}

// Reads the kept status's fields, each of its type or null (booth_status.h).
class Fields
{
public:
    explicit Fields(QJsonObject object) : m_object(std::move(object)) {}
    Fields group(const char *name) const
    {
        return Fields(m_object.value(QLatin1String(name)).toObject());
    }
    bool isNull(const char *name) const { return m_object.value(QLatin1String(name)).isNull(); }
    bool has(const char *name) const { return m_object.value(QLatin1String(name)).isDouble(); }
    qint64 count(const char *name) const { return m_object.value(QLatin1String(name)).toInteger(); }
    double real(const char *name) const { return m_object.value(QLatin1String(name)).toDouble(); }
    QString text(const char *name) const { return m_object.value(QLatin1String(name)).toString(); }
    QJsonValue flag(const char *name) const { return m_object.value(QLatin1String(name)); }
    bool isEmpty() const { return m_object.isEmpty(); }

private:
    QJsonObject m_object;
};

const std::string none = "<span class=\"muted\">&mdash;</span>";

// The booth's row on the page, which its line at the top leads to: its name, unique without
// regard to case and made of characters an id may hold.
std::string rowId(const BoothState &booth)
{
    return booth.record.name.toStdString();
}

std::string textOrNone(const QString &text)
{
    return text.isEmpty() ? none : escaped(text);
}

std::string small(const std::string &html)
{
    return html.empty() ? std::string() : "<small>" + html + "</small>";
}

std::string cell(const char *label, const std::string &html, const char *kind = "")
{
    return std::string("<td data-label=\"") + label + "\"" +
           (*kind ? std::string(" class=\"") + kind + "\"" : std::string()) + "><div>" + html +
           "</div></td>";
}

std::string problemText(BoothProblem problem, const BoothState &booth)
{
    const Fields status(booth.record.status);
    switch (problem) {
    case BoothProblem::Late:
        return "No heartbeat for " + ageText(booth.secondsSinceHeartbeat);
    case BoothProblem::PrinterStalled:
        return "Printer stalled";
    case BoothProblem::PrinterFailing:
        return "Printer failing";
    case BoothProblem::CameraMissing:
        return "Camera missing";
    case BoothProblem::PaperOut:
        return "Paper out";
    case BoothProblem::CameraBatteryLow:
        return "Camera battery " + number(status.group("camera").count("batteryPercent")) + nbsp +
               "%";
    case BoothProblem::UploadsRefused: {
        const qint64 refused = status.group("queue").count("refused");
        return number(refused) + (refused == 1 ? " upload refused" : " uploads refused");
    }
    case BoothProblem::PaperLow:
        return "Paper low: " + number(status.group("paper").count("left")) + " left";
    case BoothProblem::DiskLow:
        return "Disk low";
    case BoothProblem::UploadsWaiting: {
        const qint64 waiting = status.group("queue").count("waiting");
        return number(waiting) + (waiting == 1 ? " upload waiting" : " uploads waiting");
    }
    }
    return "Problem";
}

// The class and the words that mark how soon a booth or a problem needs help: a colour, and
// words beside it for those who cannot tell the colours apart.
const char *urgencyClass(Urgency urgency)
{
    return urgency == Urgency::Now ? "now" : "soon";
}

std::string urgencyWords(Urgency urgency)
{
    return urgency == Urgency::Now ? "Help now" : "Help soon";
}

// A value marked in the colour of the problem it shows.
std::string marked(const std::string &html, Urgency urgency)
{
    return std::string("<span class=\"") + (urgency == Urgency::Now ? "bad" : "warn") + "\">" +
           html + "</span>";
}

// Seconds from a kiosk's time to the page's; a kiosk clock ahead shows as 0.
qint64 secondsSince(const QString &time, const QDateTime &now)
{
    const QDateTime then = QDateTime::fromString(time, Qt::ISODate);
    return then.isValid() ? std::max<qint64>(0, then.secsTo(now)) : 0;
}

// The booth's name and its problems, those that need help now apart from those that need it soon.
std::string boothCell(const BoothState &booth)
{
    std::string html = "<span class=\"name\">" + escaped(booth.record.name) + "</span>";
    if (booth.problems.empty())
        return html + "<p class=\"problems fine\"><span class=\"urgency\">OK</span></p>";
    for (const Urgency urgency : {Urgency::Now, Urgency::Soon}) {
        std::string items;
        for (const BoothProblem problem : booth.problems) {
            if (urgencyOf(problem) == urgency)
                items += "<li>" + htmlEscaped(problemText(problem, booth)) + "</li>";
        }
        if (!items.empty())
            html += std::string("<div class=\"problems ") + urgencyClass(urgency) +
                    "\"><span class=\"urgency\">" + urgencyWords(urgency) + "</span><ul>" + items +
                    "</ul></div>";
    }
    return html;
}

// The phone's first lines: one per booth that needs help, its heaviest problem and how many
// more, each leading to the booth's card.
std::string helpLines(const FleetView &view)
{
    std::string html;
    for (const BoothState &booth : view.booths) {
        const std::optional<Urgency> urgency = booth.urgency();
        if (!urgency)
            continue;
        const std::size_t more = booth.problems.size() - 1;
        html += std::string("<li class=\"") + urgencyClass(*urgency) + "\"><a href=\"#" +
                htmlEscaped(rowId(booth)) + "\"><span class=\"urgency\">" + urgencyWords(*urgency) +
                "</span> <strong>" + escaped(booth.record.name) + "</strong> " +
                htmlEscaped(problemText(booth.problems.front(), booth)) +
                (more ? " and " + number(qint64(more)) + " more" : std::string()) + "</a></li>";
    }
    return html.empty() ? html : "<ul class=\"help-lines\">" + html + "</ul>";
}

std::string paperCell(const Fields &paper)
{
    if (paper.isEmpty() || (!paper.has("left") && !paper.has("roll")))
        return none;
    const std::string roll = paper.has("roll") ? " of " + number(paper.count("roll")) : "";
    if (!paper.has("left"))
        return "unknown" + roll + small("roll changed without a count");
    return number(paper.count("left")) + roll;
}

std::string queueCell(const Fields &queue)
{
    if (queue.isEmpty())
        return none;
    const qint64 waiting = queue.count("waiting"), refused = queue.count("refused");
    if (waiting == 0 && refused == 0)
        return "empty";
    std::string html = number(waiting) + nbsp + "waiting";
    if (refused > 0)
        html += ", " + marked(number(refused) + nbsp + "refused", Urgency::Soon);
    if (queue.has("oldestAgeSeconds"))
        html += small("oldest" + nbsp + ageText(queue.count("oldestAgeSeconds")));
    return html;
}

// What lies in the hot folder, whether the printer takes it, whether the kiosk can put prints
// there (and the system's reason when it cannot), and the prints it deleted unprinted.
std::string hotFolderCell(const Fields &hotFolder)
{
    if (hotFolder.isEmpty())
        return none;
    const qint64 waiting = hotFolder.count("waiting");
    std::string html = waiting == 0 ? std::string("empty") : number(waiting) + nbsp + "waiting";
    if (hotFolder.flag("stalled").toBool())
        html += ", " + marked("stalled", Urgency::Now);
    if (hotFolder.flag("failing").toBool())
        html += ", " + marked("failing", Urgency::Now);
    if (waiting > 0 && hotFolder.has("oldestAgeSeconds"))
        html += small("oldest" + nbsp + ageText(hotFolder.count("oldestAgeSeconds")));
    if (hotFolder.flag("failing").toBool() && !hotFolder.text("error").isEmpty())
        html += small(escaped(hotFolder.text("error")));
    const qint64 deleted =
        hotFolder.has("deletedUnprinted") ? hotFolder.count("deletedUnprinted") : 0;
    if (deleted > 0)
        html +=
            small(number(deleted) + (deleted == 1 ? " print" : " prints") + " deleted unprinted");
    return html;
}

std::string diskCell(const Fields &disk)
{
    std::string html;
    for (const auto &[field, label] :
         {std::pair{"ordersFreeBytes", "orders"}, std::pair{"hotFolderFreeBytes", "hot folder"}}) {
        if (!disk.has(field))
            continue;
        const qint64 free = disk.count(field);
        const std::string amount = bytesText(free);
        html += "<span class=\"line\">" + std::string(label) + " " +
                (free < lowDiskBytes ? marked(amount, Urgency::Soon) : amount) + "</span>";
    }
    return html.empty() ? none : html;
}

// "24.5", "25": a rate as the kiosk measured it, to one decimal.
std::string rateText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string rate = text;
    return rate.size() > 2 && rate.compare(rate.size() - 2, 2, ".0") == 0
               ? rate.substr(0, rate.size() - 2)
               : rate;
}

// The camera tried last, whether it is there, and of the one that opened last its kind, battery,
// live view's pace, last shutter-to-file time and the times it came back today.
std::string cameraCell(const Fields &camera, const QJsonObject &kept)
{
    if (camera.isEmpty())
        return none;
    const QJsonValue present = camera.flag("present");
    std::string html = textOrNone(camera.text("name"));
    if (present.isBool() && !present.toBool())
        html += " " + marked("missing", Urgency::Now);
    const QString kind = camera.text("kind");
    const QString model = camera.text("model");
    if (!kind.isEmpty())
        html += small(escaped(kind) + (model.isEmpty() || model == camera.text("name")
                                           ? std::string()
                                           : ": " + escaped(model)));
    if (camera.has("batteryPercent")) {
        const std::string battery =
            "battery " + number(camera.count("batteryPercent")) + nbsp + "%";
        html += "<span class=\"line\">" +
                (isCameraBatteryLow(kept) ? marked(battery, Urgency::Soon) : battery) + "</span>";
    }
    if (camera.has("liveViewFps"))
        html += "<span class=\"line\">live view " + rateText(camera.real("liveViewFps")) + nbsp +
                "fps</span>";
    if (camera.has("lastShutterToFileMs"))
        html += "<span class=\"line\">shutter to file " +
                number(camera.count("lastShutterToFileMs")) + nbsp + "ms</span>";
    if (camera.count("reconnectsToday") > 0) {
        const qint64 reconnects = camera.count("reconnectsToday");
        html +=
            small(number(reconnects) + (reconnects == 1 ? " reconnect" : " reconnects") + " today");
    }
    if (!camera.text("lastError").isEmpty())
        html += small(escaped(camera.text("lastError")));
    return html;
}

// The supervisor's restarts of the kiosk today and the last one's cause; marked when it stopped
// restarting a kiosk that kept ending. Nothing for a kiosk without a supervisor.
std::string restartsCell(const Fields &restarts)
{
    if (restarts.isEmpty() || !restarts.has("today"))
        return none;
    std::string html = number(restarts.count("today")) + nbsp + "today";
    if (!restarts.text("stopped").isEmpty())
        html += ", " + marked("stopped", Urgency::Now) + small(escaped(restarts.text("stopped")));
    else if (!restarts.text("lastCause").isEmpty())
        html += small("last: " + escaped(restarts.text("lastCause")));
    return html;
}

// A late booth's values are as old as its last status: they are greyed, all but the time since.
std::string row(const BoothState &booth, const QDateTime &now)
{
    const Fields status(booth.record.status);
    const std::optional<Urgency> urgency = booth.urgency();
    std::string html = std::string("<tr class=\"") + (urgency ? urgencyClass(*urgency) : "fine") +
                       (booth.isLate() ? " late" : "") + "\" id=\"" + htmlEscaped(rowId(booth)) +
                       "\">";
    html += cell("Booth", boothCell(booth), "booth");
    // The mode by the kiosk's own name: normal, printOnly or qrOnly.
    html += cell("Event", textOrNone(status.text("event")) + small(escaped(status.text("mode"))));
    html += cell("Screen", textOrNone(status.text("screen")));
    const QString language = status.text("language");
    html += cell("Version", textOrNone(status.text("version")) +
                                (language.isEmpty() ? std::string()
                                                    : nbsp + "<span class=\"muted\">&middot;" +
                                                          nbsp + escaped(language) + "</span>"));
    const std::string age = ageText(booth.secondsSinceHeartbeat) + " ago";
    html += cell("Heartbeat",
                 booth.isLate() ? marked(age, Urgency::Now) + small("values as of then") : age,
                 "heartbeat");
    const std::string prints = paperCell(status.group("paper"));
    const QJsonObject paper = booth.record.status.value(QLatin1String("paper")).toObject();
    html += cell("Prints left", isPaperOut(paper)   ? marked(prints, Urgency::Now)
                                : isPaperLow(paper) ? marked(prints, Urgency::Soon)
                                                    : prints);
    html += cell("Queue", queueCell(status.group("queue")));
    html += cell("Hot folder", hotFolderCell(status.group("hotFolder")));
    html += cell("Disk free", diskCell(status.group("disk")));
    html +=
        cell("Camera", cameraCell(status.group("camera"),
                                  booth.record.status.value(QLatin1String("camera")).toObject()));
    html += cell("Restarts", restartsCell(status.group("restarts")));
    html += cell("Last error", textOrNone(status.text("lastError")), "error");
    html +=
        cell("Last visit", status.isNull("lastVisitAt")
                               ? none
                               : ageText(secondsSince(status.text("lastVisitAt"), now)) + " ago");
    return html + "</tr>";
}

const char *const style =
    "*{box-sizing:border-box}"
    "body{margin:0;font:15px/1.4 system-ui,-apple-system,'Segoe UI',Roboto,sans-serif;"
    "background:#f3f4f6;color:#1f2328}"
    "header{padding:14px 20px;background:#1f2937;color:#fff}"
    "h1{margin:0;font-size:21px}"
    ".summary{margin:2px 0 0;color:#cbd5e1;font-size:14px}"
    ".summary strong{color:#fca5a5}"
    ".summary em{font-style:normal;font-weight:600;color:#fcd34d}"
    "main{padding:12px}"
    ".empty{padding:24px;background:#fff;border-radius:8px}"
    "table{width:100%;border-collapse:collapse;background:#fff;border-radius:8px;"
    "box-shadow:0 1px 3px #0002}"
    "th,td{padding:8px;text-align:left;vertical-align:top;border-bottom:1px solid #e5e7eb}"
    // A word breaks only where it would not fit: a column is as wide as its longest word, up to
    // the cell's own width, so a long text from a kiosk cannot widen the table.
    "td>div{max-width:12em;overflow-wrap:break-word}"
    "td.error>div{max-width:18em}"
    "th{font-size:12px;font-weight:600;text-transform:uppercase;letter-spacing:.04em;"
    "color:#4b5563;background:#f9fafb;white-space:nowrap}"
    // Red: help now; amber: help soon; green: fine. The words beside say the same.
    "tr.now td.booth{border-left:5px solid #dc2626}"
    "tr.soon td.booth{border-left:5px solid #d97706}"
    "tr.fine td.booth{border-left:5px solid #16a34a}"
    ".name{font-weight:700;font-size:16px}"
    ".problems{margin:4px 0 0;max-width:12em;display:flex;flex-wrap:wrap;align-items:center;"
    "gap:4px}"
    ".problems ul{list-style:none;margin:0;padding:0;display:contents}"
    ".problems li{border-radius:10px;padding:1px 8px;font-size:12px;font-weight:600;"
    "white-space:nowrap}"
    ".urgency{display:inline-block;border-radius:4px;padding:0 6px;color:#fff;"
    "font-size:11px;font-weight:700;text-transform:uppercase;letter-spacing:.04em;"
    "white-space:nowrap}"
    ".now .urgency{background:#b91c1c}"
    ".soon .urgency{background:#b45309}"
    ".fine .urgency{background:#15803d}"
    ".now li{background:#fee2e2;color:#991b1b}"
    ".soon li{background:#fef3c7;color:#92400e}"
    ".bad{color:#b91c1c;font-weight:600}"
    ".warn{color:#b45309;font-weight:600}"
    ".muted{color:#9ca3af}"
    "small{display:block;color:#6b7280;font-size:12px}"
    ".line{display:block;white-space:nowrap}"
    // A late booth's values are old: grey, all but the time since its status.
    "tr.late td:not(.booth):not(.heartbeat),tr.late td:not(.booth):not(.heartbeat) *"
    "{color:#9ca3af}"
    // The lines that start a phone's page, one for each booth that needs help.
    ".help-lines{display:none;list-style:none;margin:0 0 10px;padding:0}"
    ".help-lines li{margin:0 0 4px;border-radius:8px;background:#fff;box-shadow:0 1px 3px #0002;"
    "white-space:nowrap;overflow:hidden;text-overflow:ellipsis}"
    ".help-lines li.now{border-left:5px solid #dc2626}"
    ".help-lines li.soon{border-left:5px solid #d97706}"
    ".help-lines a{display:block;padding:7px 10px;color:inherit;text-decoration:none;"
    "overflow:hidden;text-overflow:ellipsis}"
    ".help-lines .urgency{min-width:6.6em;margin:0 4px 0 0;text-align:center;vertical-align:1px}"
    // On a phone each booth is a card: its name and problems, then the fields two by two, the
    // long texts across; a field fills the gap a long text leaves before it.
    "@media (max-width:760px){"
    "main{padding:8px}"
    ".help-lines{display:block}"
    "thead{display:none}"
    "table,tbody{display:block}"
    "table{background:none;box-shadow:none}"
    "tr{display:grid;grid-template-columns:1fr 1fr;grid-auto-flow:row dense;background:#fff;"
    "margin:0 0 10px;border-radius:8px;box-shadow:0 1px 3px #0002;overflow:hidden}"
    "td{display:block;padding:5px 12px;border-bottom:1px solid #f0f1f3;min-width:0}"
    "td::before{content:attr(data-label);display:block;font-size:11px;color:#6b7280;"
    "text-transform:uppercase;letter-spacing:.03em}"
    "td>div,td.error>div{max-width:none}"
    "td.booth,td.error{grid-column:1/-1}"
    "td.booth{padding:8px 12px;background:#f9fafb}"
    "td.booth::before{content:none}"
    ".problems{max-width:none}"
    "tr.now td.booth{border-left:0;border-top:5px solid #dc2626}"
    "tr.soon td.booth{border-left:0;border-top:5px solid #d97706}"
    "tr.fine td.booth{border-left:0;border-top:5px solid #16a34a}"
    "}";

} // namespace

std::string fleetPage(const FleetView &view, const std::string &reloadUrl)
{
    std::size_t now = 0, soon = 0;
    for (const BoothState &booth : view.booths) {
        now += booth.urgency() == Urgency::Now;
        soon += booth.urgency() == Urgency::Soon;
    }
    const std::string booths =
        number(qint64(view.booths.size())) + (view.booths.size() == 1 ? " booth" : " booths");
    const std::string helpNow = number(qint64(now)) + (now == 1 ? " needs" : " need") + " help now";
    const std::string helpSoon = number(qint64(soon)) + " soon";
    const std::string help = helpNow + ", " + helpSoon;
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<meta http-equiv=\"refresh\" content=\"" +
        number(reloadSeconds) + (reloadUrl.empty() ? "" : "; url=" + htmlEscaped(reloadUrl)) +
        "\">"
        "<meta name=\"referrer\" content=\"no-referrer\">"
        "<title>Fleet: " +
        booths + ", " + help + "</title><style>" + style +
        "</style></head><body><header><h1>Booth fleet</h1><p class=\"summary\">" + booths +
        " &middot; " + (now ? "<strong>" + helpNow + "</strong>" : helpNow) + ", " +
        (soon ? "<em>" + helpSoon + "</em>" : helpSoon) + " &middot; " +
        htmlEscaped(view.now.toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString()) +
        " UTC &middot; reloads every " + number(reloadSeconds) + " s</p></header><main>";
    if (view.booths.empty()) {
        html += "<p class=\"empty\">No booth has sent its status yet.</p>";
    } else {
        html += helpLines(view);
        html += "<table><thead><tr>";
        for (const char *heading :
             {"Booth", "Event", "Screen", "Version", "Heartbeat", "Prints left", "Queue",
              "Hot folder", "Disk free", "Camera", "Restarts", "Last error", "Last visit"})
            html += std::string("<th>") + heading + "</th>";
        html += "</tr></thead><tbody>";
        for (const BoothState &booth : view.booths)
            html += row(booth, view.now);
        html += "</tbody></table>";
    }
    return html + "</main></body></html>\n";
}
