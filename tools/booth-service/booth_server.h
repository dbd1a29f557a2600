#pragma once

#include "fleet_routes.h"
#include "upload_body.h"

#include <QString>
#include <QUrl>
#include <cstddef>
#include <memory>

namespace httplib {
class Server;
}
class FleetStore;

// The reference booth web service over a data folder:
//   DIR/events/BOOKING.json   settings of each event, as the kiosk receives them
//   DIR/artwork/NAME          event pictures, GET and HEAD at /artwork/NAME
//   DIR/photos/ID/FILE        uploaded strips, PUT and GET at /api/photos/ID/FILE
//   DIR/booths/NAME.json      each booth's last status, PUT at /booths/NAME/status and read
//                             by the operator at /fleet, /fleet.json and /metrics (fleet_routes.h)
// and the guests' download page at /ID/FILE. Every name taken from a request is one safe path
// segment, so nothing is read or written outside DIR.
class BoothServer
{
public:
    static constexpr std::size_t defaultUploadLimit = 32 * 1024 * 1024;
    // Connections served at once; one more waits until a worker is free.
    static constexpr std::size_t workerCount = 32;

    // Reads the booths' statuses kept in the data folder.
    explicit BoothServer(QString dataFolder, std::size_t uploadLimit = defaultUploadLimit,
                         FleetSettings fleet = {});
    ~BoothServer();

    // Binds to the address; port 0 picks a free one. Returns the port, or -1.
    int bind(const QString &host, int port);
    // Also stands in for the kiosk's release host (see release_routes.h). Call before listen().
    void serveRelease(const QString &tag, const QString &asset, const QUrl &publicUrl);
    void listen(); // serves until stop()
    void stop();

private:
    void route();

    QString m_data;
    UploadLimits m_limits;
    FleetSettings m_fleet;
    std::shared_ptr<FleetStore> m_fleetStore;
    std::unique_ptr<httplib::Server> m_server;
};
