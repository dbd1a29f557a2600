/*
 * Decides whether an HTTP request may read the fleet, by comparing SHA-256 digests of what it
 * sends with the digest kept at construction. That digest is also the on/off switch: while it is
 * empty, every request is refused before any comparison.
 */
#include "fleet_access.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cctype>
#include <httplib.h>

namespace {

QByteArray digestOf(const std::string &text)
{
    return QCryptographicHash::hash(QByteArrayView(text.data(), qsizetype(text.size())),
                                    QCryptographicHash::Sha256);
}

// The credentials of "Bearer CREDENTIALS"; the scheme's name in any case, as HTTP has it.
std::string bearerCredentials(const std::string &authorization)
{
    // Lower case, because each character of the header is lowered before it is compared with this.
    const std::string scheme = "bearer ";
    if (authorization.size() <= scheme.size())
        return {};
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        // The cast matters: std::tolower is undefined for negative values, which a plain char
        // above 0x7F can be.
        if (std::tolower(static_cast<unsigned char>(authorization[i])) != scheme[i])
            return {};
    }
    std::string credentials = authorization.substr(scheme.size());
    while (!credentials.empty() && credentials.front() == ' ')
        credentials.erase(credentials.begin());
    while (!credentials.empty() && credentials.back() == ' ')
        credentials.pop_back();
    return credentials;
}

} // namespace

FleetAccess::FleetAccess(const std::string &token)
{
    if (!token.empty())
        m_digest = digestOf(token);
}

bool FleetAccess::isUsableToken(const std::string &token)
{
    return !token.empty() && token.size() <= 1024 &&
           std::all_of(token.begin(), token.end(),
                       [](unsigned char c) { return c > ' ' && c < 0x7F; });
}

bool FleetAccess::matches(const std::string &candidate) const
{
    // A missing header or parameter arrives here as empty text and never matches.
    if (candidate.empty())
        return false;
    const QByteArray digest = digestOf(candidate);
    unsigned char difference = 0;
    // Runs over the kept digest, so with none kept it would report a match; `admits` must check
    // isOn() first.
    for (qsizetype i = 0; i < m_digest.size(); ++i)
        difference |= static_cast<unsigned char>(digest[i] ^ m_digest[i]);
    return difference == 0;
}

bool FleetAccess::admits(const httplib::Request &request) const
{
    if (!isOn())
        return false;
    // Both are checked whatever the first one says: the time does not tell which one was sent.
    const bool byHeader = matches(bearerCredentials(request.get_header_value("Authorization")));
    const bool byQuery = matches(request.get_param_value("token"));
    return byHeader || byQuery;
}
