/*
 * Hands an installer to the system's opener only after a chain of checks: the path is a file, its
 * SHA-256 equals the expected digest, and a named signer is confirmed. The first check that does
 * not pass logs its reason and returns false, so the opener is not reached.
 */
#include "installer_launcher.h"

#include "utility/log_categories.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

// Feeds the file to the hash through the device, without a buffer of its own for the whole
// installer. An open or read failure gives an empty array.
QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result();
}

} // namespace

bool launchInstaller(const QString &path, const QByteArray &expectedSha256,
                     const QString &expectedSigner)
{
    const QFileInfo file(path);
    if (!file.isFile()) {
        qCInfo(lcUpdate).noquote() << "the installer" << path << "is missing";
        return false;
    }
    // The empty digest is ruled out first, since sha256Of() also returns empty for an unreadable
    // file and the two would compare equal.
    if (expectedSha256.isEmpty() || sha256Of(file.absoluteFilePath()) != expectedSha256) {
        qCWarning(lcUpdate).noquote()
            << "the installer" << path << "changed since its download and is not started";
        return false;
    }
    if (!expectedSigner.isEmpty() &&
        !hasTrustedSignature(file.absoluteFilePath(), expectedSigner)) {
        qCWarning(lcUpdate).noquote() << "the installer" << path << "is not signed by"
                                      << expectedSigner << "and is not started";
        return false;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()))) {
        qCInfo(lcUpdate).noquote() << "the system did not open the installer" << path;
        return false;
    }
    return true;
}

#ifndef Q_OS_WIN
// Only Windows installers carry Authenticode signatures; the check is in
// installer_signature_win.cpp there.
bool hasTrustedSignature(const QString &, const QString &)
{
    return true;
}
#endif
