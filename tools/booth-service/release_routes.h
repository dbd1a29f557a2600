#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace httplib {
class Server;
}

// A stand-in for the kiosk's release host, so the demo can show the update notice. It answers
// as GitHub does for a repository whose latest release has the tag `tag` and one installer file
// `asset`:
//   GET /repos/OWNER/REPO/releases/latest                the release as JSON, the installer's
//                                                        size and SHA-256 digest listed
//   GET /OWNER/REPO/releases/download/TAG/ASSET          302 to /release-assets/TAG/ASSET
//   GET /release-assets/TAG/ASSET                        the installer's bytes
// for any owner and repository. The installer is `installer`, or when that is empty a small
// file that only names its version. With an empty tag the repository has no release: the first
// path answers GitHub's 404.
void addReleaseRoutes(httplib::Server &server, const QString &tag, const QString &asset,
                      const QByteArray &installer, const QUrl &publicUrl);

// The bytes served as the installer of `tag`.
QByteArray demoInstaller(const QString &tag);
