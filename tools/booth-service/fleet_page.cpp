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
    QString text(const char *name) const { return m_object.value(QLatin1String(name)).toString(); }
    QJsonValue flag(const char *name) const { return m_object.value(QLatin1String(name)); }
    bool isEmpty() const { return m_object.isEmpty(); }

private:
    QJsonObject m_object;
};

const std::string none = "<span class=\"muted\">&mdash;</span>";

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
    case BoothProblem::PaperLow:
        return "Paper low: " + number(status.group("paper").count("left")) + " left";
    case BoothProblem::UploadsWaiting: {
        const qint64 waiting = status.group("queue").count("waiting");
        return number(waiting) + (waiting == 1 ? " upload waiting" : " uploads waiting");
    }
    case BoothProblem::UploadsRefused: {
        const qint64 refused = status.group("queue").count("refused");
        return number(refused) + (refused == 1 ? " upload refused" : " uploads refused");
    }
    case BoothProblem::DiskLow:
        return "Disk low";
    case BoothProblem::CameraMissing:
        return "Camera missing";
    }
    return "Problem";
}

// Seconds from a kiosk's time to the page's; a kiosk clock ahead shows as 0.
qint64 secondsSince(const QString &time, const QDateTime &now)
{
    const QDateTime then = QDateTime::fromString(time, Qt::ISODate);
    return then.isValid() ? std::max<qint64>(0, then.secsTo(now)) : 0;
}

std::string boothCell(const BoothState &booth)
{
    std::string html = "<span class=\"name\">" + escaped(booth.record.name) + "</span>";
    html += "<ul class=\"problems\">";
    if (booth.problems.empty())
        html += "<li class=\"fine\">OK</li>";
    for (const BoothProblem problem : booth.problems)
        html += "<li>" + htmlEscaped(problemText(problem, booth)) + "</li>";
    return html + "</ul>";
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
        html += ", <span class=\"bad\">" + number(refused) + nbsp + "refused</span>";
    if (queue.has("oldestAgeSeconds"))
        html += small("oldest" + nbsp + ageText(queue.count("oldestAgeSeconds")));
    return html;
}

std::string hotFolderCell(const Fields &hotFolder)
{
    if (hotFolder.isEmpty())
        return none;
    const bool stalled = hotFolder.flag("stalled").toBool();
    const qint64 waiting = hotFolder.count("waiting");
    std::string html = waiting == 0 ? std::string("empty") : number(waiting) + nbsp + "waiting";
    if (stalled)
        html += ", <span class=\"bad\">stalled</span>";
    if (waiting > 0 && hotFolder.has("oldestAgeSeconds"))
        html += small("oldest" + nbsp + ageText(hotFolder.count("oldestAgeSeconds")));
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
                (free < lowDiskBytes ? "<span class=\"bad\">" + amount + "</span>" : amount) +
                "</span>";
    }
    return html.empty() ? none : html;
}

std::string cameraCell(const Fields &camera)
{
    if (camera.isEmpty())
        return none;
    const QJsonValue present = camera.flag("present");
    std::string html = textOrNone(camera.text("name"));
    if (present.isBool() && !present.toBool())
        html += " <span class=\"bad\">missing</span>";
    if (!camera.text("lastError").isEmpty())
        html += small(escaped(camera.text("lastError")));
    return html;
}

std::string row(const BoothState &booth, const QDateTime &now)
{
    const Fields status(booth.record.status);
    const bool late = !booth.problems.empty() && booth.problems.front() == BoothProblem::Late;
    std::string html = booth.problems.empty() ? "<tr class=\"fine\">" : "<tr class=\"help\">";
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
    html += cell("Heartbeat", late ? "<span class=\"bad\">" + age + "</span>" : age);
    const std::string prints = paperCell(status.group("paper"));
    const bool paperLow = isPaperLow(booth.record.status.value(QLatin1String("paper")).toObject());
    html += cell("Prints left", paperLow ? "<span class=\"bad\">" + prints + "</span>" : prints);
    html += cell("Queue", queueCell(status.group("queue")));
    html += cell("Hot folder", hotFolderCell(status.group("hotFolder")));
    html += cell("Disk free", diskCell(status.group("disk")));
    html += cell("Camera", cameraCell(status.group("camera")));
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
    "tr.help td.booth{border-left:5px solid #dc2626}"
    "tr.fine td.booth{border-left:5px solid #16a34a}"
    ".name{font-weight:700;font-size:16px}"
    "ul.problems{list-style:none;margin:4px 0 0;padding:0;display:flex;flex-wrap:wrap;gap:4px;"
    "max-width:12em}"
    "ul.problems li{background:#fee2e2;color:#991b1b;border-radius:10px;padding:1px 8px;"
    "font-size:12px;font-weight:600;white-space:nowrap}"
    "ul.problems li.fine{background:#dcfce7;color:#166534}"
    ".bad{color:#b91c1c;font-weight:600}"
    ".muted{color:#9ca3af}"
    "small{display:block;color:#6b7280;font-size:12px}"
    ".line{display:block;white-space:nowrap}"
    // On a phone each booth is a card: its name and problems, then the fields two by two, the
    // long texts across; a field fills the gap a long text leaves before it.
    "@media (max-width:760px){"
    "main{padding:8px}"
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
    "ul.problems{max-width:none}"
    "tr.help td.booth{border-left:0;border-top:5px solid #dc2626}"
    "tr.fine td.booth{border-left:0;border-top:5px solid #16a34a}"
    "}";

} // namespace

std::string fleetPage(const FleetView &view, const std::string &reloadUrl)
{
    std::size_t needHelp = 0;
    for (const BoothState &booth : view.booths)
        needHelp += !booth.problems.empty();
    const std::string booths =
        number(qint64(view.booths.size())) + (view.booths.size() == 1 ? " booth" : " booths");
    const std::string help =
        number(qint64(needHelp)) + (needHelp == 1 ? " needs" : " need") + " help";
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
        " &middot; " + (needHelp ? "<strong>" + help + "</strong>" : help) + " &middot; " +
        htmlEscaped(view.now.toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString()) +
        " UTC &middot; reloads every " + number(reloadSeconds) + " s</p></header><main>";
    if (view.booths.empty()) {
        html += "<p class=\"empty\">No booth has sent its status yet.</p>";
    } else {
        html += "<table><thead><tr>";
        for (const char *heading :
             {"Booth", "Event", "Screen", "Version", "Heartbeat", "Prints left", "Queue",
              "Hot folder", "Disk free", "Camera", "Last error", "Last visit"})
            html += std::string("<th>") + heading + "</th>";
        html += "</tr></thead><tbody>";
        for (const BoothState &booth : view.booths)
            html += row(booth, view.now);
        html += "</tbody></table>";
    }
    return html + "</main></body></html>\n";
}
