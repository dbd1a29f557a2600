/*
 * Wires the booths' writing route and the operator's three reading routes onto one server, around
 * a shared FleetStore. A PUT goes through name checks, body checks and readBoothStatus before it
 * reaches the store, and the store's outcome picks the HTTP status. A read passes behindToken
 * first, then builds a new FleetView from the store's records at that moment and hands it to the
 * page, JSON or metrics writer. The handlers hold the store and the access object by shared_ptr,
 * so both live as long as the routes do.
 */
#include "fleet_routes.h"

#include "booth_status.h"
#include "fleet_access.h"
#include "fleet_metrics.h"
#include "fleet_page.h"
#include "fleet_store.h"
#include "safe_names.h"
#include "upload_body.h"

#include <QUrl>
#include <cstdio>
#include <functional>
#include <httplib.h>

namespace {

using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;

void answerText(httplib::Response &response, int status, const std::string &text)
{
    response.status = status;
    response.set_content(text + "\n", "text/plain; charset=utf-8");
}

// The handler behind the token: 404 while the fleet is off, 401 and nothing else without the
// right token. What the fleet shows is never kept by a cache on the way.
Handler behindToken(std::shared_ptr<const FleetAccess> access, Handler handler)
{
    return [access = std::move(access), handler = std::move(handler)](
               const httplib::Request &request, httplib::Response &response) {
        // Tested before the token, so a service without a fleet token answers 404 to a request
        // with a token and to one without.
        if (!access->isOn())
            return answerText(response, 404, "not found");
        // Set before the token is tested, so the 401 carries it as well as the fleet's own
        // answers.
        response.set_header("Cache-Control", "no-store");
        if (!access->admits(request)) {
            response.set_header("WWW-Authenticate", "Bearer realm=\"fleet\"");
            return answerText(response, 401, "unauthorized");
        }
        handler(request, response);
    };
}

} // namespace

void addFleetRoutes(httplib::Server &server, std::shared_ptr<FleetStore> store,
                    const FleetSettings &settings)
{
    const UploadLimits limits(maxStatusBytes);
    server.Put(R"(/booths/([^/]+)/status)", [store, limits](const httplib::Request &request,
                                                            httplib::Response &response,
                                                            const httplib::ContentReader &read) {
        const std::string name = request.matches[1];
        // The body is read in any case, so the client sees the answer.
        const PlainBody body = readPlainBody(request, read, limits);
        // Both name checks stand before the store, which builds the file's path from the name
        // without checking it again. This one comes first to give its own message.
        if (isWindowsDeviceName(name))
            return answerText(response, 400, "bad booth name: Windows keeps it for a device");
        if (!isBoothName(name))
            return answerText(response, 400, "bad booth name");
        // Tested ahead of `taken`, so an oversized body is answered 413 whatever that flag says.
        if (body.tooLarge)
            return answerText(response, 413, "too large");
        if (!body.taken)
            return answerText(response, 400, "incomplete body");
        const QString booth = QString::fromStdString(name);
        QString error;
        const std::optional<QJsonObject> status = readBoothStatus(
            QByteArrayView(body.content.data(), qsizetype(body.content.size())), booth, &error);
        if (!status)
            return answerText(response, 400, error.toStdString());
        // The time is the service's own, so a kiosk with a wrong clock cannot look late or fresh
        // by it. The store fills `error` for NameTaken and Failed but not for TooManyBooths, which
        // is why that case words its own answer.
        switch (store->store(booth, *status, QDateTime::currentDateTimeUtc(), &error)) {
        case FleetStore::Outcome::Stored:
            response.status = 204;
            return;
        case FleetStore::Outcome::NameTaken:
            return answerText(response, 409, error.toStdString());
        case FleetStore::Outcome::TooManyBooths:
            return answerText(response, 429,
                              "the service keeps " + std::to_string(FleetStore::maxBooths) +
                                  " booths");
        case FleetStore::Outcome::Failed:
            // The reason goes to the operator's log; the kiosk gets a general text.
            std::fprintf(stderr, "booth-service: cannot store the status of %s: %s\n", name.c_str(),
                         qPrintable(error));
            return answerText(response, 500, "cannot store the status");
        }
    });

    // The token and the late limit are copied out of `settings`, since the handlers run long after
    // this call has returned.
    const auto access = std::make_shared<const FleetAccess>(settings.token);
    const std::chrono::seconds lateAfter = settings.lateAfter;
    // Worked out anew per request: a booth turns late by the passing of time, without any event
    // that could update a kept view.
    const auto currentView = [store, lateAfter] {
        return fleetView(store->records(), QDateTime::currentDateTimeUtc(), lateAfter);
    };

    server.Get(
        "/fleet", behindToken(access, [currentView](const httplib::Request &request,
                                                    httplib::Response &response) {
            // A page opened with ?token reloads with it; one sent the header gets none in its
            // address. Relative, so it holds behind a proxy's path prefix too.
            std::string reload;
            if (request.has_param("token")) {
                const std::string token = request.get_param_value("token");
                // Encoded because a token may hold characters with a meaning in a query: "a+b&c"
                // becomes "a%2Bb%26c", where a bare "+" would come back as a space and "&" would
                // end the value.
                reload = "?token=" + QUrl::toPercentEncoding(
                                         QString::fromUtf8(token.data(), qsizetype(token.size())))
                                         .toStdString();
            }
            response.set_header("Content-Security-Policy", fleetPagePolicy);
            response.set_header("X-Content-Type-Options", "nosniff");
            response.set_header("Referrer-Policy", "no-referrer");
            response.set_content(fleetPage(currentView(), reload), "text/html; charset=utf-8");
        }));

    server.Get("/fleet.json", behindToken(access, [currentView](const httplib::Request &,
                                                                httplib::Response &response) {
                   response.set_content(fleetJson(currentView()).toStdString(),
                                        "application/json; charset=utf-8");
               }));

    server.Get("/metrics", behindToken(access, [currentView](const httplib::Request &,
                                                             httplib::Response &response) {
                   response.set_content(fleetMetrics(currentView()), metricsContentType);
               }));
}
