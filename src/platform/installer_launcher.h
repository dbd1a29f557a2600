#pragma once

#include <QString>

// Starts a downloaded installer through the system, as a double click would: the system's URL
// launcher opens it as a "file" URL of its absolute path, and the kiosk keeps running. The file's
// SHA-256 must still be `expectedSha256` (it may have waited for hours in a folder the user can
// write to), and with a non-empty `expectedSigner`, where the system can tell, the file must
// carry a valid code signature by that signer. False when the file is missing or changed, its
// signature does not pass, or the system does not open it; nothing is started then.
bool launchInstaller(const QString &path, const QByteArray &expectedSha256,
                     const QString &expectedSigner);

// Whether the file carries a valid code signature whose signer's name is `expectedSigner`
// (Authenticode on Windows, checked against the system's trusted roots). Where the system has
// no such signatures this is true.
bool hasTrustedSignature(const QString &path, const QString &expectedSigner);
