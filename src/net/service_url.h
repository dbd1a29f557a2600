#pragma once

#include <QStringList>
#include <QUrl>

// An address of the booth service: the base address followed by path segments, each
// percent-encoded, so a segment taken from the service (an event id, a file name) can never
// add a folder, a query or a fragment to the address. An empty segment, "." or ".." cannot stay
// a segment of its own (an address keeps no encoded dot, and the network manager resolves them),
// so such a segment gives an invalid address.
QUrl serviceUrl(const QUrl &base, const QStringList &segments);
