#pragma once

#include <httplib.h>
#include <memory>
#include <string>

// Binds a cpp-httplib server to the address (port 0: any free port) and lets `backlog`
// connections wait to be accepted. Returns the port, or -1.
//
// The library itself listens with CPPHTTPLIB_LISTEN_BACKLOG as it was when the library was
// compiled: Debian's shared cpp-httplib says 5, whatever our own build defines, so a burst of
// more clients than that (guests' uploads, parallel tests) has connections reset. Listening
// again on the bound socket sets the queue's length on Linux and the BSDs; Windows keeps the
// first one, but there the library is compiled from its header with our definition.
//
// The port is the server's alone: the library's own options set SO_REUSEPORT where there is one,
// which lets a second server of the same user listen on a port already listened on and share
// its clients at random (a demo service left running and a new one); SO_REUSEADDR alone still
// lets a restart bind while the last run's connections linger.
inline int bindWithBacklog(httplib::Server &server, const std::string &host, int port, int backlog)
{
    const auto listening = std::make_shared<socket_t>(INVALID_SOCKET);
    server.set_socket_options([listening](socket_t socket) {
#ifdef _WIN32
        httplib::default_socket_options(socket); // SO_EXCLUSIVEADDRUSE
#else
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
#endif
        *listening = socket;
    });
    const int bound =
        port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
    if (bound >= 0 && *listening != INVALID_SOCKET)
        ::listen(*listening, backlog);
    return bound;
}
