#pragma once

#include "fake_http_server.h"

#include <QString>

// The kiosk's default internet probe page, https://www.msftconnecttest.com/connecttest.txt, as
// its host answers a GET. A fake that stands in for the internet serves it at `path`.
namespace ProbePage {

inline const QString path = QStringLiteral("/connecttest.txt");

// 200, Content-Type text/plain (no charset), body "Microsoft Connect Test".
FakeHttpServer::Response answer();

} // namespace ProbePage
