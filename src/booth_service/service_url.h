#pragma once

#include <QStringList>
#include <QUrl>

// An address of the booth service: the base address followed by path segments, each
// percent-encoded, so a segment taken from the service (an event id, a file name) can never
// add a folder, a query or a fragment to the address.
QUrl serviceUrl(const QUrl &base, const QStringList &segments);
