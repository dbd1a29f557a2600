#pragma once

#include <QByteArray>
#include <string>

namespace httplib {
struct Request;
}

// Who may read the fleet (the page, its JSON, the metrics): whoever sends the token the service
// was started with, as "Authorization: Bearer TOKEN" (Prometheus' way) or as "?token=TOKEN" (a
// bookmarked page). Only the token's SHA-256 is kept and compared, byte by byte to the end, so
// neither the time taken nor a log shows how much of a guess was right.
class FleetAccess
{
public:
    // An empty token leaves the fleet's routes off.
    explicit FleetAccess(const std::string &token);

    bool isOn() const { return !m_digest.isEmpty(); }
    bool admits(const httplib::Request &request) const;

    // Whether the text is usable as a token: 1 to 1024 visible ASCII characters, no spaces.
    static bool isUsableToken(const std::string &token);

private:
    bool matches(const std::string &candidate) const;

    QByteArray m_digest;
};
