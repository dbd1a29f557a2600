// The Authenticode check of a downloaded installer, Windows only: the file's signature must be
// valid up to a trusted root, not revoked, and made by the expected signer. It reads the file
// through the handle that the launcher holds open from its check until its start.

#include "installer_launcher.h"
#include "utility/log_categories.h"

#include <QDir>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
// windows.h first: wincrypt.h, wintrust.h and softpub.h use the types it declares.
// clang-format off
#include <windows.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <softpub.h>
// clang-format on

namespace {

// The name of the certificate that signed the file (its subject's common name, as Explorer's
// "Digital Signatures" tab shows it), from the state of a verification that passed; empty when
// there is none.
QString signerName(HANDLE stateData)
{
    CRYPT_PROVIDER_DATA *provider = WTHelperProvDataFromStateData(stateData);
    if (!provider)
        return {};
    CRYPT_PROVIDER_SGNR *signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
    if (!signer)
        return {};
    CRYPT_PROVIDER_CERT *certificate = WTHelperGetProvCertFromChain(signer, 0); // the leaf
    if (!certificate || !certificate->pCert)
        return {};
    const DWORD length = CertGetNameStringW(certificate->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0,
                                            nullptr, nullptr, 0);
    if (length <= 1)
        return {};
    std::wstring name(length, L'\0');
    CertGetNameStringW(certificate->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(),
                       length);
    name.resize(length - 1); // without the terminating zero
    return QString::fromStdWString(name);
}

} // namespace

bool hasTrustedSignature(const QString &path, void *file, const QString &expectedSigner)
{
    const std::wstring nativePath = QDir::toNativeSeparators(path).toStdWString();
    WINTRUST_FILE_INFO fileInfo = {};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = nativePath.c_str();
    fileInfo.hFile = static_cast<HANDLE>(file); // the file that was hashed, not the path again

    WINTRUST_DATA trust = {};
    trust.cbStruct = sizeof trust;
    trust.dwUIChoice = WTD_UI_NONE;
    trust.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    trust.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;
    trust.dwUnionChoice = WTD_CHOICE_FILE;
    trust.pFile = &fileInfo;
    // Keep the verification's state, to read the signer from it, then close it.
    trust.dwStateAction = WTD_STATEACTION_VERIFY;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // INVALID_HANDLE_VALUE: no interactive user, so nothing is ever asked on the kiosk's screen.
    const HWND noUser = static_cast<HWND>(INVALID_HANDLE_VALUE);
    const LONG status = WinVerifyTrust(noUser, &action, &trust);
    const QString signer = status == ERROR_SUCCESS ? signerName(trust.hWVTStateData) : QString();
    trust.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(noUser, &action, &trust);

    if (status != ERROR_SUCCESS) {
        qCWarning(lcUpdate).noquote()
            << "the installer's signature does not verify: error"
            << QStringLiteral("0x%1").arg(quint32(status), 8, 16, QLatin1Char('0'));
        return false;
    }
    if (signer != expectedSigner) {
        qCWarning(lcUpdate).noquote()
            << "the installer is signed by" << signer << "not by" << expectedSigner;
        return false;
    }
    return true;
}
