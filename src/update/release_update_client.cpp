#include "release_update_client.h"

#include "update/installer_download_file.h"
#include "update/installer_launcher.h"
#include "update/release_transfer.h"
#include "update/semantic_version.h"
#include "utility/log_categories.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <qcorosignal.h>

namespace {

// The version becomes part of a file name.
constexpr qsizetype maxVersionLength = 100;
// How much of a text from the release host a log line quotes.
constexpr qsizetype loggedTextLength = 100;

// A name that stays one segment of an address and one file name: letters, digits, ".", "_",
// "-" and "+" (a version's build part), not "." or "..", so it never leaves its folder.
bool isPlainName(const QString &name)
{
    // "." and ".." would pass the character test below, and so would an empty name, for which
    // all_of() is true.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || QStringView(u"._-+").contains(c);
    });
}

// The release address `root` followed by plain-name segments; nothing when the root is not a
// release address or a segment is not a plain name.
std::optional<QUrl> releaseUrl(const QUrl &root, const QStringList &segments)
{
    if (!isReleaseAddress(root) || root.hasQuery() || root.hasFragment())
        return std::nullopt;
    QString path = root.path(QUrl::FullyEncoded);
    // Trailing slashes go, since each segment brings its own: "/api/" with "repos" gives
    // "/api/repos", and "/" gives "/repos".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    for (const QString &segment : segments) {
        if (!isPlainName(segment))
            return std::nullopt;
        path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    }
    QUrl url = root;
    // The path is already percent-encoded: a "+" went in as "%2B", and DecodedMode would encode
    // its "%" again.
    url.setPath(path, QUrl::TolerantMode);
    return url;
}

// "sha256:" and 64 hexadecimal digits, as the release host lists a file's digest.
std::optional<QByteArray> sha256Digest(const QJsonValue &value)
{
    const QString text = value.toString();
    const QLatin1String prefix("sha256:");
    if (!text.startsWith(prefix) || text.size() != prefix.size() + 64)
        return std::nullopt;
    const QStringView hex = QStringView(text).mid(prefix.size());
    // fromHex() skips characters that are not digits, so they are refused before it; 64 digits
    // then give exactly 32 bytes. A character outside Latin-1 turns into 0, which is no digit
    // either.
    if (!std::all_of(hex.begin(), hex.end(), [](QChar c) {
            return std::isxdigit(static_cast<unsigned char>(c.toLatin1())) != 0;
        }))
        return std::nullopt;
    return QByteArray::fromHex(hex.toLatin1());
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text.left(loggedTextLength) + QLatin1Char('"');
}

// Waits for the end of the transfer, which may have ended already.
QCoro::Task<> ended(ReleaseTransfer *transfer)
{
    // A transfer that ended in its constructor does not emit again, so waiting for it would never
    // return.
    if (!transfer->isFinished())
        co_await qCoro(transfer, &ReleaseTransfer::finished);
}

} // namespace

ReleaseUpdateClient::ReleaseUpdateClient(QNetworkAccessManager *network, Options options,
                                         QObject *parent)
    : QObject(parent), m_network(network), m_options(std::move(options))
{}

ReleaseUpdateClient::~ReleaseUpdateClient()
{
    endTransfers();
}

QCoro::Task<> ReleaseUpdateClient::run()
{
    QPointer<ReleaseUpdateClient> self(this);
    // The client may be deleted while this coroutine is suspended; this pointer lives in the
    // coroutine's own frame and turns null then.
    const ReleaseSettings &release = m_options.release;
    // This comes before the test of apiUrl, so leftovers are cleared even with the update check
    // off.
    if (!m_options.downloadsFolder.isEmpty())
        InstallerDownloadFile::removeLeftovers(m_options.downloadsFolder,
                                               m_options.applicationName + QLatin1Char('-'),
                                               installerExtension(), m_options.leftoverDownloadAge);
    if (release.apiUrl.isEmpty()) {
        qCDebug(lcUpdate) << "no release host is set: the update check is off";
        co_return setState(State::Failed);
    }
    const std::optional<QUrl> queryUrl =
        releaseUrl(release.apiUrl, {QStringLiteral("repos"), release.owner, release.repo,
                                    QStringLiteral("releases"), QStringLiteral("latest")});
    if (!queryUrl)
        co_return fail(QStringLiteral("the release API address, owner or repository is not "
                                      "usable: https only, plain names"));

    // The answer's body is JSON whatever its status: a release, or the host's "Not Found".
    QByteArray body;
    // Declared after body so that it is destroyed first: its sink holds a reference to body. The
    // transfer's byte limit keeps body from growing past maxAnswerBytes.
    const auto query = std::make_unique<ReleaseTransfer>(
        m_network, *queryUrl,
        ReleaseTransfer::Limits{m_options.maxAnswerBytes, m_options.queryTimeout,
                                m_options.queryTimeout},
        [&body](QByteArrayView chunk) {
            body.append(chunk);
            return true;
        });
    m_transfer = query.get();
    co_await ended(query.get());
    if (!self || m_state != State::Checking)
        co_return; // the client is gone, or the window closed meanwhile
    m_transfer = nullptr;
    const ReleaseAnswer &answer = query->answer();
    if (!answer.answered())
        co_return fail(QStringLiteral("the latest-release query failed: ") + answer.failure);

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        co_return fail(QStringLiteral("the latest-release answer (status %1) is not a JSON object")
                           .arg(answer.status));
    const QJsonObject latest = document.object();
    const QJsonValue tag = latest.value(QLatin1String("tag_name"));
    // Undefined means that the key is absent, as in the host's "Not Found" object; a tag_name of
    // null is defined and fails below.
    if (tag.isUndefined()) {
        qCInfo(lcUpdate).noquote()
            << QStringLiteral("no release is published (status %1)").arg(answer.status);
        co_return setState(State::UpToDate);
    }
    if (!tag.isString())
        co_return fail(QStringLiteral("the latest release's tag_name is not a text"));
    const QString version = tag.toString();
    const std::optional<SemanticVersion> latestVersion =
        version.size() <= maxVersionLength ? SemanticVersion::parse(version) : std::nullopt;
    if (!latestVersion)
        co_return fail(QStringLiteral("the latest release's tag %1 is not a semantic version")
                           .arg(quoted(version)));
    const std::optional<SemanticVersion> running = SemanticVersion::parse(m_options.runningVersion);
    if (!running)
        co_return fail(QStringLiteral("this build's version %1 is not a semantic version")
                           .arg(quoted(m_options.runningVersion)));
    // An equal or older release is no update: with 1.5.0 running, a latest release of 1.4.0
    // changes nothing.
    if (!(*latestVersion > *running)) {
        qCInfo(lcUpdate).noquote() << "up to date: the latest release is" << version;
        co_return setState(State::UpToDate);
    }

    // Set before the steps below, which use it in messages, in the download address and in the
    // file name.
    m_version = version;
    setState(State::Downloading);
    const std::optional<Asset> asset = installerAsset(latest);
    if (!asset)
        co_return; // installerAsset() said why
    co_await download(*asset);
}

// The asset is taken by value: the coroutine keeps its own copy across the wait, whatever becomes
// of the caller's.
QCoro::Task<> ReleaseUpdateClient::download(Asset asset)
{
    QPointer<ReleaseUpdateClient> self(this);
    const ReleaseSettings &release = m_options.release;
    const QString folder = m_options.downloadsFolder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        co_return fail(QStringLiteral("the downloads folder %1 is not there").arg(quoted(folder)));
    // This also tests m_version and the asset name as plain names before installerFileName()
    // builds a file name from them; a version with a slash stops here.
    const std::optional<QUrl> url =
        releaseUrl(release.siteUrl, {release.owner, release.repo, QStringLiteral("releases"),
                                     QStringLiteral("download"), m_version, release.asset});
    if (!url)
        co_return fail(QStringLiteral("the release site address is not usable: https only"));

    // Written under a temporary name of its own beside the target and renamed over it only once
    // it is whole and checked: a failed or abandoned download leaves no installer behind, and a
    // link at the target's name is replaced, never written through.
    const QString target = QDir(folder).filePath(installerFileName());
    m_download = std::make_unique<InstallerDownloadFile>(target);
    if (QString why; !m_download->open(&why)) {
        m_download.reset();
        co_return fail(QStringLiteral("the installer cannot be written: ") + why);
    }
    QCryptographicHash sha256(QCryptographicHash::Sha256);
    // Declared after sha256, which its sink refers to. The size listed in the release is the byte
    // limit, so a longer body fails in the transfer and a shorter one at the comparison below.
    const auto transfer = std::make_unique<ReleaseTransfer>(
        m_network, *url,
        ReleaseTransfer::Limits{asset.size, m_options.downloadTimeout, m_options.idleTimeout},
        [this, &sha256](QByteArrayView chunk) {
            sha256.addData(chunk);
            return m_download && m_download->write(chunk);
        });
    m_transfer = transfer.get();
    co_await ended(transfer.get());
    if (!self || m_state != State::Downloading)
        co_return; // the client is gone, or the window closed: the file went with them
    m_transfer = nullptr;

    const ReleaseAnswer &answer = transfer->answer();
    QString problem, saveError;
    // The first problem ends the chain, so commit() is reached only with status 200, the full size
    // and the right digest; an error page never becomes the installer.
    if (!answer.answered())
        problem = answer.failure;
    else if (answer.status != 200)
        problem = QStringLiteral("status %1").arg(answer.status);
    else if (answer.bodyBytes != asset.size)
        problem = QStringLiteral("%1 of %2 bytes came").arg(answer.bodyBytes).arg(asset.size);
    else if (sha256.result() != asset.sha256)
        problem = QStringLiteral("its SHA-256 is not the release's digest");
    else if (!m_download->commit(&saveError))
        problem = QStringLiteral("it cannot be saved: ") + saveError;
    m_download.reset(); // removes the temporary file when it was not committed
    if (!problem.isEmpty())
        co_return fail(QStringLiteral("the installer download failed: ") + problem);
    // Set only after a commit. install() passes the digest on, and the file is hashed again before
    // it starts.
    m_installerPath = target;
    m_installerSha256 = asset.sha256;
    qCInfo(lcUpdate).noquote() << "the installer of version" << m_version << "is ready:" << target;
    setState(State::Ready);
}

std::optional<ReleaseUpdateClient::Asset>
ReleaseUpdateClient::installerAsset(const QJsonObject &release)
{
    const QString name = m_options.release.asset;
    const QJsonArray assets = release.value(QLatin1String("assets")).toArray();
    // The first entry with the name decides, even when it is unusable. An "assets" value that is
    // missing or no array acts as an empty list.
    for (const QJsonValue &entry : assets) {
        const QJsonObject file = entry.toObject();
        if (file.value(QLatin1String("name")).toString() != name)
            continue;
        const QJsonValue size = file.value(QLatin1String("size"));
        const double bytes = size.toDouble(-1);
        const std::optional<QByteArray> digest = sha256Digest(file.value(QLatin1String("digest")));
        // JSON numbers are doubles, so the range and whole-number tests come before the cast to
        // qint64: 0 and 10.5 are refused, and so is a text, which reads as -1.
        if (!size.isDouble() || bytes < 1 || bytes > double(m_options.maxInstallerBytes) ||
            bytes != std::floor(bytes)) {
            fail(QStringLiteral("the release's %1 has no usable size").arg(name));
            return std::nullopt;
        }
        if (!digest) {
            fail(QStringLiteral("the release's %1 has no SHA-256 digest").arg(name));
            return std::nullopt;
        }
        return Asset{qint64(bytes), *digest};
    }
    fail(QStringLiteral("the release %1 has no file %2").arg(quoted(m_version), name));
    return std::nullopt;
}

// Application name "app", version "1.4.0" and asset "setup.exe" give "app-1.4.0.exe". run() clears
// leftovers by the same prefix and extension, so the two must change together.
QString ReleaseUpdateClient::installerFileName() const
{
    // The application name, "-", the version, and the installer's own extension (".exe").
    return m_options.applicationName + QLatin1Char('-') + m_version + installerExtension();
}

QString ReleaseUpdateClient::installerExtension() const
{
    const QString &asset = m_options.release.asset;
    // From the last dot on: "setup-1.2.exe" gives ".exe", "a.tar.gz" gives ".gz", and a name
    // without a dot gives an empty extension.
    const qsizetype dot = asset.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? asset.mid(dot) : QString();
}

void ReleaseUpdateClient::putOff()
{
    if (m_state == State::Ready) {
        m_installerStarted = false; // "Later" after "Install Now": the close starts it again
        setState(State::PutOff);
    }
}

bool ReleaseUpdateClient::install()
{
    if (m_state != State::Ready && m_state != State::PutOff)
        return false;
    if (!launchInstaller(m_installerPath, m_installerSha256, m_options.release.signer)) {
        fail(QStringLiteral("the installer was not started"));
        return false;
    }
    qCInfo(lcUpdate).noquote() << "started the installer" << m_installerPath;
    m_installerStarted = true;
    emit installerStarted();
    return true;
}

void ReleaseUpdateClient::windowClosing(WindowClose close)
{
    switch (m_state) {
    case State::Ready:
    case State::PutOff:
        // An installer closes the kiosk before it replaces or removes it: that close must not
        // start this one, which would wait for clicks over the other's work. (An older installer
        // does not announce its close; one the operator started is not started again.)
        if (close == WindowClose::Deliberate)
            qCInfo(lcUpdate).noquote() << "an installer closes the kiosk: the installer of version"
                                       << m_version << "is not started";
        else if (!m_installerStarted)
            install();
        break;
    case State::Checking:
    case State::Downloading:
        endTransfers();
        fail(QStringLiteral("the window closed before the update was ready"));
        break;
    case State::UpToDate:
    case State::Failed:
        break;
    }
}

// The transfer is stopped before the file goes, because its sink writes through m_download. With
// nothing running, both steps do nothing.
void ReleaseUpdateClient::endTransfers()
{
    if (m_transfer)
        m_transfer->abort(); // the sink is not called again
    m_download.reset();      // removes the unfinished file
}

void ReleaseUpdateClient::setState(State state)
{
    // A repeated state is silent, so a second fail() logs its reason but emits no second
    // stateChanged().
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void ReleaseUpdateClient::fail(const QString &why)
{
    qCInfo(lcUpdate).noquote() << why;
    setState(State::Failed);
}
