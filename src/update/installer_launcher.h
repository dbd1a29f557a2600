#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

// A downloaded installer, checked and held open from before its check until the system has been
// handed it, so that what the system starts is the file that was checked (see the .cpp for what
// each system allows).
class CheckedInstaller
{
public:
    // Opens the file and checks it: a regular file, not a link, whose SHA-256, read from the open
    // file, is still `expectedSha256` (it may have waited for hours in a folder the user can
    // write to), and with a non-empty `expectedSigner`, where the system can tell, a valid code
    // signature by that signer. Nothing when the file is missing or does not pass.
    [[nodiscard]] static std::unique_ptr<CheckedInstaller>
    check(const QString &path, const QByteArray &expectedSha256, const QString &expectedSigner);
    ~CheckedInstaller();
    CheckedInstaller(const CheckedInstaller &) = delete;
    CheckedInstaller &operator=(const CheckedInstaller &) = delete;

    // Starts it through the system, as a double click would: the system's URL launcher opens it
    // as a "file" URL of its absolute path, and the kiosk keeps running. False, and nothing
    // started, when the file at that path is no longer the one checked or the system does not
    // open it.
    bool start();

private:
    struct HeldFile;
    CheckedInstaller(QString path, std::unique_ptr<HeldFile> file);

    const QString m_path; // absolute
    std::unique_ptr<HeldFile> m_file;
};

// check() and start() in one: false when nothing was started.
bool launchInstaller(const QString &path, const QByteArray &expectedSha256,
                     const QString &expectedSigner);

#ifdef Q_OS_WIN
// Whether the installer, open as `file` (a HANDLE with read access; `path` names it), carries a
// valid Authenticode signature, checked against the system's trusted roots, whose signer's name
// is `expectedSigner`.
bool hasTrustedSignature(const QString &path, void *file, const QString &expectedSigner);
#endif
