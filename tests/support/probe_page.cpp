/*
 * Builds the probe's fixed answer anew for each call.
 */
#include "probe_page.h"

FakeHttpServer::Response ProbePage::answer()
{
    return {.status = 200,
            .body = QByteArrayLiteral("Microsoft Connect Test"),
            .contentType = QStringLiteral("text/plain")};
}
