#include "app/detached_task.h"
#include "booth_service_process.h"
#include "fake_http_server.h"
#include "test_files.h"
#include "update/installer_launcher.h"
#include "update/release_update_client.h"
#include "update/semantic_version.h"
#ifndef FENNIC_CORE_ONLY // the update card on the kiosk's screen
#include "app/app_context.h"
#include "platform/deliberate_close.h"
#include "quick_items.h"
#include "screens/widget/updater_widget_state.h"
#include "utility/window_manager.h"
#endif

#include <QAbstractEventDispatcher>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <memory>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#ifndef FENNIC_CORE_ONLY
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(FennicPlugin)
#endif

using State = ReleaseUpdateClient::State;

namespace {

const QString owner = "fennic-kiosk";
const QString repo = "TrovikSoftUpdater";
const QString latestPath = "/repos/fennic-kiosk/TrovikSoftUpdater/releases/latest";
const QString objectPath = "/objects/release-assets/4711";
const QByteArray jsonType = "application/json; charset=utf-8";
// GitHub's answer for a repository without a release.
const QByteArray notFoundBody =
    R"({"message":"Not Found","documentation_url":"https://docs.github.com/rest/releases/releases#get-the-latest-release","status":"404"})";

QString sha256Digest(const QByteArray &bytes)
{
    return "sha256:" + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// What the fake release host publishes. By default: release 1.1.0 with its installer, listed
// with its size and digest, downloaded from the site through a redirect to a file host.
struct Release
{
    std::optional<QString> tag = QStringLiteral("1.1.0"); // none: the repository has no release
    QByteArray installer = QByteArray("MZ fennic installer ").repeated(4000);
    QString assetName = "troviksoft.exe";
    std::optional<QString> digest;        // none: the installer's own; empty: not listed
    std::optional<qint64> size;           // none: the installer's own
    std::optional<QByteArray> latestBody; // replaces the release JSON, with status 200
    int downloadStatus = 200;             // of the site's download address
    QString redirectTo;                   // the download's redirect; empty: the file host
    QString latestRedirectTo;             // the latest-release query's redirect; empty: none
    int fileDelayMs = 0;                  // before the file host answers
};

// A release host on loopback that answers as GitHub does: the REST API's latest release, the
// site's download address redirecting (302) to a file host that serves the bytes. Its clients
// use its network manager, which goes first and closes their kept-alive connections, so the
// server stops at once.
class FakeReleaseHost
{
public:
    explicit FakeReleaseHost(Release release = {}) { publish(std::move(release)); }

    void publish(Release release)
    {
        m_server.setHandler([this, release](const FakeHttpServer::Request &request) {
            return answer(release, request);
        });
    }
    QUrl url() const { return m_server.url(); }
    QStringList paths() const
    {
        QStringList paths;
        for (const auto &request : m_server.requests())
            paths << request.path;
        return paths;
    }
    QList<FakeHttpServer::Request> requests() const { return m_server.requests(); }
    QNetworkAccessManager *network() { return &m_network; }
    static QString downloadPath(const QString &tag)
    {
        return QStringLiteral("/%1/%2/releases/download/%3/troviksoft.exe").arg(owner, repo, tag);
    }

private:
    FakeHttpServer::Response answer(const Release &release,
                                    const FakeHttpServer::Request &request) const
    {
        using Response = FakeHttpServer::Response;
        if (request.path == latestPath) {
            if (!release.latestRedirectTo.isEmpty()) {
                Response redirect{302, {}, "text/html; charset=utf-8"};
                redirect.headers.insert("Location", release.latestRedirectTo);
                return redirect;
            }
            if (release.latestBody)
                return Response{200, *release.latestBody, "text/html; charset=utf-8"};
            if (!release.tag)
                return Response{404, notFoundBody, jsonType};
            QJsonObject asset{
                {"name", release.assetName},
                {"size", release.size.value_or(release.installer.size())},
                {"content_type", "application/octet-stream"},
                {"browser_download_url", "https://github.com" + downloadPath(*release.tag)},
            };
            const QString digest = release.digest.value_or(sha256Digest(release.installer));
            if (!digest.isEmpty())
                asset.insert("digest", digest);
            const QJsonObject body{{"tag_name", *release.tag},
                                   {"name", "Release " + *release.tag},
                                   {"draft", false},
                                   {"prerelease", false},
                                   {"assets", QJsonArray{asset}}};
            return Response{200, QJsonDocument(body).toJson(), jsonType};
        }
        if (release.tag && request.path == downloadPath(*release.tag)) {
            if (release.downloadStatus != 200)
                return Response{release.downloadStatus, "Not Found", "text/plain; charset=utf-8"};
            Response redirect{302, {}, "text/html; charset=utf-8"};
            redirect.headers.insert("Location", release.redirectTo.isEmpty()
                                                    ? m_server.url(objectPath).toString()
                                                    : release.redirectTo);
            return redirect;
        }
        if (request.path == objectPath)
            return Response{200, release.installer, "application/octet-stream",
                            release.fileDelayMs};
        return Response{404, notFoundBody, jsonType};
    }

    FakeHttpServer m_server;
    QNetworkAccessManager m_network;
};

ReleaseUpdateClient::Options clientOptions(const QUrl &host, const QString &downloads)
{
    return {.release = {.apiUrl = host, .siteUrl = host, .owner = owner, .repo = repo},
            .runningVersion = "1.0.0",
            .downloadsFolder = downloads};
}

bool settled(State state)
{
    return state != State::Checking && state != State::Downloading;
}

// Records what the system's URL launcher is asked to open.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }
};

#ifndef FENNIC_CORE_ONLY
// A kiosk whose booking form checks the fake release host, with its downloads folder and the
// other folders in a temporary folder.
struct UpdaterKiosk
{
    explicit UpdaterKiosk(const QUrl &releaseHost)
    {
        QDir().mkpath(downloads);
        QDir().mkpath(dir.filePath("temp"));
        AppConfig config;
        config.initPath = dir.filePath("orders/");
        config.temporaryPicturePath = dir.filePath("temp");
        KioskSettings settings;
        settings.settingsBaseUrl = releaseHost;
        settings.hotFolder = dir.filePath("hot");
        settings.assetsFolder = KIOSK_ASSETS;
        settings.camera = "simulated";
        settings.version = "1.0.0";
        settings.release = {
            .apiUrl = releaseHost, .siteUrl = releaseHost, .owner = owner, .repo = repo};
        settings.downloadsFolder = downloads;
        context = std::make_unique<AppContext>(config, settings);
        context->setWindowManager(&windows);
    }

    QTemporaryDir dir;
    QString downloads = dir.filePath("Downloads");
    WindowManager windows;
    std::unique_ptr<AppContext> context;
};

// What an installer does right before it closes the kiosk. On Windows: its window message,
// handed to the application's native event filters as Qt's window procedure hands it; true
// when a filter took it and answered 1. Elsewhere no such message exists, and the window
// manager is told directly, as the listener would tell it.
bool announceInstallerClose(WindowManager &windows)
{
#ifdef Q_OS_WIN
    Q_UNUSED(windows)
    MSG message{};
    message.message = RegisterWindowMessageW(deliberateCloseMessageName);
    qintptr result = 0;
    return QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &message,
                                                                   &result) &&
           result == 1;
#else
    windows.announceDeliberateClose();
    return true;
#endif
}
#endif

} // namespace

Q_DECLARE_METATYPE(Release)
Q_DECLARE_METATYPE(WindowClose)

class TestUpdater : public QObject
{
    Q_OBJECT

private:
    UrlRecorder m_launcher;

    // A client that has started its check against the host.
    std::unique_ptr<ReleaseUpdateClient> started(FakeReleaseHost &host, const QString &downloads)
    {
        auto client = std::make_unique<ReleaseUpdateClient>(host.network(),
                                                            clientOptions(host.url(), downloads));
        runDetached(client->run());
        return client;
    }

private slots:
    void initTestCase()
    {
        // The kiosk's window closing must not end the test run.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        QDesktopServices::setUrlHandler("file", &m_launcher, "open");
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler("file"); }
    void init() { m_launcher.opened.clear(); }

    // The precedence examples of Semantic Versioning 2.0.0, and the release chain.
    void semanticVersionPrecedence_data()
    {
        QTest::addColumn<QStringList>("ascending");
        QTest::newRow("pre-releases")
            << QStringList{"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                           "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0"};
        QTest::newRow("releases") << QStringList{"1.0.0", "2.0.0", "2.1.0", "2.1.1"};
        QTest::newRow("numbers, not digits") << QStringList{"1.9.0", "1.10.0", "10.0.0"};
        QTest::newRow("long numeric identifiers")
            << QStringList{"1.0.0-9", "1.0.0-10", "1.0.0-99999999999999999999999999", "1.0.0-a"};
        QTest::newRow("64-bit core")
            << QStringList{"18446744073709551614.0.0", "18446744073709551615.0.0"};
    }
    void semanticVersionPrecedence()
    {
        QFETCH(QStringList, ascending);
        for (qsizetype i = 0; i < ascending.size(); ++i) {
            for (qsizetype j = 0; j < ascending.size(); ++j) {
                const auto a = SemanticVersion::parse(ascending[i]);
                const auto b = SemanticVersion::parse(ascending[j]);
                QVERIFY2(a && b, qPrintable(ascending[i] + " / " + ascending[j]));
                QVERIFY2((*a <=> *b) == (i <=> j),
                         qPrintable(ascending[i] + " vs " + ascending[j]));
            }
        }
    }

    void semanticVersionBuildIgnored()
    {
        const auto plain = SemanticVersion::parse(u"1.0.0-alpha");
        const auto build = SemanticVersion::parse(u"1.0.0-alpha+001");
        const auto other = SemanticVersion::parse(u"1.0.0-alpha+exp.sha.5114f85");
        QVERIFY(plain && build && other);
        QVERIFY(*plain == *build && *build == *other);
        QCOMPARE(build->build, QStringList{"001"});
        QCOMPARE(other->preRelease, QStringList{"alpha"});
        QVERIFY(*SemanticVersion::parse(u"1.0.0+20130313144700") <
                *SemanticVersion::parse(u"1.0.1"));
    }

    void semanticVersionInvalid_data()
    {
        QTest::addColumn<QString>("text");
        for (const char *text : {"",
                                 "v1.0.0",
                                 "V1.1.0",
                                 "release-1.1.0",
                                 "1.0",
                                 "1",
                                 "1.0.0.0",
                                 "01.0.0",
                                 "1.00.0",
                                 "1.0.00",
                                 "1.0.0-",
                                 "1.0.0+",
                                 "1.0.0-01",
                                 "1.0.0-alpha..1",
                                 "1.0.0-.alpha",
                                 "1.0.0-alpha.",
                                 "1.0.0+a..b",
                                 "1.0.0-alpha_beta",
                                 "1.0.0+build+more",
                                 " 1.0.0",
                                 "1.0.0 ",
                                 "1.0.0\n",
                                 "-1.0.0",
                                 "1.-1.0",
                                 "a.b.c",
                                 "1..0",
                                 "18446744073709551616.0.0",
                                 "1.99999999999999999999.0",
                                 "../1.1.0",
                                 "1.1.0/../..",
                                 "1.0.0-\xc3\xa9",
                                 "\xd9\xa1.0.0"})
            QTest::addRow("[%s]", QUrl::toPercentEncoding(QString::fromUtf8(text)).constData())
                << QString::fromUtf8(text);
    }
    void semanticVersionInvalid()
    {
        QFETCH(QString, text);
        QVERIFY2(!SemanticVersion::parse(text), qPrintable(text));
    }

    void semanticVersionValid()
    {
        for (const char *text : {"0.0.0", "1.0.0-0A.is.legal", "1.0.0-x-y-z.--", "1.0.0+001",
                                 "1.0.0-0", "1.0.0-alpha0.valid", "1.0.0-rc.1+build.1"})
            QVERIFY2(SemanticVersion::parse(QString::fromUtf8(text)), text);
        const auto version = SemanticVersion::parse(u"18446744073709551615.2.3-rc.1+b.7");
        QVERIFY(version);
        QCOMPARE(version->major, std::numeric_limits<quint64>::max());
        QCOMPARE(version->minor, quint64(2));
        QCOMPARE(version->patch, quint64(3));
        QCOMPARE(version->preRelease, (QStringList{"rc", "1"}));
        QCOMPARE(version->build, (QStringList{"b", "7"}));
    }

    // The latest-release answer decides: only a newer semantic version leads to a download.
    void latestRelease_data()
    {
        QTest::addColumn<Release>("release");
        QTest::addColumn<int>("expected");
        auto tagged = [](const QString &tag) {
            Release release;
            release.tag = tag;
            return release;
        };
        QTest::newRow("lower") << tagged("0.9.9") << int(State::UpToDate);
        QTest::newRow("lower pre-release") << tagged("1.0.0-rc.1") << int(State::UpToDate);
        QTest::newRow("equal") << tagged("1.0.0") << int(State::UpToDate);
        QTest::newRow("equal but for build") << tagged("1.0.0+42") << int(State::UpToDate);
        QTest::newRow("higher") << tagged("1.1.0") << int(State::Ready);
        QTest::newRow("higher pre-release") << tagged("1.0.1-beta.2") << int(State::Ready);
        QTest::newRow("leading v") << tagged("v1.1.0") << int(State::Failed);
        QTest::newRow("path in tag") << tagged("../../1.1.0") << int(State::Failed);
        QTest::newRow("long tag") << tagged("2.0.0-" + QString(200, 'a')) << int(State::Failed);
        Release none;
        none.tag.reset();
        QTest::newRow("no release") << none << int(State::UpToDate);
        Release html;
        html.latestBody = "<html><body>Unicorn!</body></html>";
        QTest::newRow("not JSON") << html << int(State::Failed);
        Release array;
        array.latestBody = R"([{"tag_name": "1.1.0"}])";
        QTest::newRow("JSON array") << array << int(State::Failed);
        Release number;
        number.latestBody = R"({"tag_name": 2})";
        QTest::newRow("tag not a text") << number << int(State::Failed);
    }
    void latestRelease()
    {
        QFETCH(Release, release);
        QFETCH(int, expected);
        QTemporaryDir downloads;
        FakeReleaseHost host(release);
        const auto client = started(host, downloads.path());
        QTRY_VERIFY(settled(client->state()));
        QCOMPARE(int(client->state()), expected);
        QCOMPARE(host.paths().value(0), latestPath);
        // No header of the kiosk's own: only what the network stack sends by itself.
        const QStringList sent = host.requests().value(0).headers.keys();
        for (const QString &header : sent)
            QVERIFY2(QStringList({"host", "connection", "accept-encoding", "accept-language",
                                  "user-agent", "remote_addr", "remote_port", "local_addr",
                                  "local_port"})
                         .contains(header),
                     qPrintable(header));
        const bool downloaded = expected == int(State::Ready);
        QCOMPARE(host.paths().size(), downloaded ? 3 : 1);
        const QString installer = "TrovikBooth-" + release.tag.value_or("") + ".exe";
        QCOMPARE(filesIn(downloads.path()), downloaded ? QStringList{installer} : QStringList{});
    }

    // A newer release: its installer, fetched through the site's redirect, saved whole under the
    // application's name with the release's version.
    void installerSaved()
    {
        QTemporaryDir downloads;
        Release release;
        release.tag = "2.0.0-rc.1+build.7";
        FakeReleaseHost host(release);
        const auto client = started(host, downloads.path());
        QTRY_VERIFY(settled(client->state()));
        QCOMPARE(client->state(), State::Ready);
        QCOMPARE(client->version(), QString("2.0.0-rc.1+build.7"));
        const QString file = downloads.filePath("TrovikBooth-2.0.0-rc.1+build.7.exe");
        QCOMPARE(client->installerPath(), file);
        QCOMPARE(filesIn(downloads.path()), QStringList{QFileInfo(file).fileName()});
        QCOMPARE(readFile(file), release.installer);
        QCOMPARE(host.paths(),
                 (QStringList{latestPath, FakeReleaseHost::downloadPath("2.0.0-rc.1+build.7"),
                              objectPath}));
    }

    // Whatever goes wrong with the installer, nothing is saved and nothing is offered.
    void refusedDownload_data()
    {
        QTest::addColumn<Release>("release");
        QTest::addColumn<int>("expectedRequests");
        Release missing;
        missing.assetName = "troviksoft-setup.msi";
        QTest::newRow("no installer in the release") << missing << 1;
        Release noDigest;
        noDigest.digest = "";
        QTest::newRow("no digest") << noDigest << 1;
        Release badDigest;
        badDigest.digest = "sha256:" + QString(64, 'g');
        QTest::newRow("digest not hex") << badDigest << 1;
        Release md5;
        md5.digest = "md5:" + QCryptographicHash::hash("x", QCryptographicHash::Md5).toHex();
        QTest::newRow("digest not SHA-256") << md5 << 1;
        Release noSize;
        noSize.size = 0;
        QTest::newRow("no size") << noSize << 1;
        Release wrong;
        wrong.digest = sha256Digest("another installer");
        QTest::newRow("wrong digest") << wrong << 3;
        Release missingFile;
        missingFile.downloadStatus = 404;
        QTest::newRow("404 download") << missingFile << 2;
        Release larger;
        larger.size = larger.installer.size() - 1;
        QTest::newRow("larger than listed") << larger << 3;
        Release shorter;
        shorter.size = shorter.installer.size() + 1;
        QTest::newRow("shorter than listed") << shorter << 3;
        Release plainHttp;
        plainHttp.redirectTo = "http://example.invalid/objects/troviksoft.exe";
        QTest::newRow("redirect to plain http") << plainHttp << 2;
        Release scheme;
        scheme.redirectTo = "file:///etc/passwd";
        QTest::newRow("redirect to a file") << scheme << 2;
    }
    void refusedDownload()
    {
        QFETCH(Release, release);
        QFETCH(int, expectedRequests);
        QTemporaryDir downloads;
        FakeReleaseHost host(release);
        const auto client = started(host, downloads.path());
        QTRY_VERIFY(settled(client->state()));
        QCOMPARE(client->state(), State::Failed);
        QCOMPARE(filesIn(downloads.path()), QStringList{});
        QCOMPARE(host.paths().size(), expectedRequests);
        QVERIFY(!client->install());
        QVERIFY(m_launcher.opened.isEmpty());
    }

    // A host whose redirects never end: the check gives up after a few, and the log says why.
    void redirectLoop_data()
    {
        QTest::addColumn<Release>("release");
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("expectedRequests");
        Release query;
        query.latestRedirectTo = latestPath;
        QTest::newRow("latest-release query") << query << "the latest-release query" << 6;
        Release download;
        download.redirectTo = FakeReleaseHost::downloadPath("1.1.0");
        QTest::newRow("installer download") << download << "the installer download" << 7;
    }
    void redirectLoop()
    {
        QFETCH(Release, release);
        QFETCH(QString, step);
        QFETCH(int, expectedRequests);
        QTemporaryDir downloads;
        FakeReleaseHost host(release);
        QTest::ignoreMessage(QtInfoMsg,
                             QRegularExpression("^" + step + " failed: too many redirects"));
        const auto client = started(host, downloads.path());
        QTRY_VERIFY(settled(client->state()));
        QCOMPARE(client->state(), State::Failed);
        QCOMPARE(host.paths().size(), expectedRequests);
        QCOMPARE(filesIn(downloads.path()), QStringList{});
        QVERIFY(!client->install());
    }

    // A link someone put at the installer's name is replaced by the installer, never written
    // through: what it points at stays as it was, and nothing appears outside the folder.
    void linkAtInstallerName_data()
    {
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("link to a file elsewhere") << true;
        QTest::newRow("dangling link") << false;
    }
    void linkAtInstallerName()
    {
        QFETCH(bool, targetExists);
        QTemporaryDir dir;
        const QString downloads = dir.filePath("Downloads");
        const QString elsewhere = dir.filePath("settings");
        QVERIFY(QDir().mkpath(downloads) && QDir().mkpath(elsewhere));
        const QString linked = elsewhere + "/config.json";
        if (targetExists)
            writeFile(linked, R"({"qrOnly": false})");
        const QString installer = downloads + "/TrovikBooth-1.1.0.exe";
        SYMBOLIC_LINK_OR_SKIP(linked, installer);

        FakeReleaseHost host;
        const auto client = started(host, downloads);
        QTRY_VERIFY(settled(client->state()));
        QCOMPARE(client->state(), State::Ready);
        QCOMPARE(filesIn(elsewhere), targetExists ? QStringList{"config.json"} : QStringList{});
        if (targetExists)
            QCOMPARE(readFile(linked), QByteArray(R"({"qrOnly": false})"));
        QVERIFY(!QFileInfo(installer).isSymLink());
        QCOMPARE(readFile(installer), Release().installer);
        QCOMPARE(filesIn(downloads), QStringList{"TrovikBooth-1.1.0.exe"});
    }

    // The check first removes the unfinished downloads of killed runs, and only what is surely
    // one of them: not one that may still be written (by another kiosk process), not a link,
    // not another program's file.
    void leftoverDownloads_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("link"); // to a file elsewhere, as old as the row says
        QTest::addColumn<bool>("old");  // untouched for an hour
        QTest::addColumn<bool>("removed");
        const QString ours = "TrovikBooth-1.0.5.exe.0123456789abcdef.part";
        QTest::newRow("an old one of ours") << ours << false << true << true;
        QTest::newRow("a fresh one of ours") << ours << false << false << false;
        QTest::newRow("a link named as ours") << ours << true << true << false;
        QTest::newRow("another program's")
            << "holiday.jpg.0123456789abcdef.part" << false << true << false;
        QTest::newRow("another application's")
            << "OtherBooth-1.0.5.exe.0123456789abcdef.part" << false << true << false;
        QTest::newRow("a finished installer") << "TrovikBooth-1.0.5.exe" << false << true << false;
#ifndef Q_OS_WIN // no line breaks in Windows' file names
        QTest::newRow("a line break after .part") << ours + "\n" << false << true << false;
#endif
    }
    void leftoverDownloads()
    {
        QFETCH(QString, name);
        QFETCH(bool, link);
        QFETCH(bool, old);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        const QString downloads = dir.filePath("Downloads");
        QVERIFY(QDir().mkpath(downloads));
        const QString path = downloads + "/" + name;
        const QString file = link ? dir.filePath("elsewhere.exe") : path;
        writeFile(file, "MZ half an installer");
        if (old) {
            QFile touched(file);
            QVERIFY(touched.open(QIODevice::ReadWrite));
            QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                        QFileDevice::FileModificationTime));
        }
        if (link)
            SYMBOLIC_LINK_OR_SKIP(file, path);

        Release upToDate;
        upToDate.tag = "1.0.0";
        FakeReleaseHost host(upToDate);
        const auto client = started(host, downloads);
        QTRY_VERIFY(settled(client->state()));
        QCOMPARE(client->state(), State::UpToDate);
        QCOMPARE(filesIn(downloads), removed ? QStringList{} : QStringList{name});
        QVERIFY(QFileInfo::exists(file) != removed);
        QCOMPARE(QFileInfo(path).isSymLink(), link);
    }

    // Release addresses in plain http are refused unless they name this machine.
    void plainHttpRefused_data()
    {
        QTest::addColumn<bool>("apiOnLoopback");
        QTest::newRow("API address") << false;
        QTest::newRow("site address") << true;
    }
    void plainHttpRefused()
    {
        QFETCH(bool, apiOnLoopback);
        QTemporaryDir downloads;
        FakeReleaseHost host;
        auto options = clientOptions(host.url(), downloads.path());
        const QUrl remote("http://example.invalid:" + QString::number(host.url().port()));
        (apiOnLoopback ? options.release.siteUrl : options.release.apiUrl) = remote;
        ReleaseUpdateClient client(host.network(), options);
        runDetached(client.run());
        QTRY_VERIFY(settled(client.state()));
        QCOMPARE(client.state(), State::Failed);
        QCOMPARE(host.paths(), apiOnLoopback ? QStringList{latestPath} : QStringList{});
        QCOMPARE(filesIn(downloads.path()), QStringList{});
    }

    void missingDownloadsFolder()
    {
        QTemporaryDir dir;
        FakeReleaseHost host;
        const auto client = started(host, dir.filePath("no such folder"));
        QTRY_VERIFY(settled(client->state()));
        QCOMPARE(client->state(), State::Failed);
        QCOMPARE(host.paths(), QStringList{latestPath});
        QCOMPARE(filesIn(dir.path()), QStringList{});
    }

    // An answer past its budget ends the query; the host's streaming does not go on.
    void oversizedAnswer()
    {
        QTemporaryDir downloads;
        FakeHttpServer host;
        host.setHandler([](const FakeHttpServer::Request &) {
            FakeHttpServer::Response endless{200, QByteArray(64 * 1024, ' '), jsonType};
            endless.delivery = FakeHttpServer::Response::Delivery::chunked;
            endless.chunks = 64; // 4 MiB of spaces, without a length
            return endless;
        });
        QNetworkAccessManager network; // goes before the host, with its connections
        ReleaseUpdateClient client(&network, clientOptions(host.url(), downloads.path()));
        runDetached(client.run());
        QTRY_VERIFY(settled(client.state()));
        QCOMPARE(client.state(), State::Failed);
    }

    // A host that never finishes its answer does not hold the check for ever.
    void silentHost()
    {
        QTemporaryDir downloads;
        FakeHttpServer host;
        host.setHandler([](const FakeHttpServer::Request &) {
            return FakeHttpServer::Response{200, "{}", jsonType, 1000};
        });
        auto options = clientOptions(host.url(), downloads.path());
        options.queryTimeout = std::chrono::milliseconds(200);
        QNetworkAccessManager network;
        ReleaseUpdateClient client(&network, options);
        runDetached(client.run());
        QTRY_VERIFY(settled(client.state()));
        QCOMPARE(client.state(), State::Failed);
    }

    // Closing the window while the installer is on its way drops it: nothing is started and no
    // file stays behind, not even when the host sends it afterwards.
    void closeMidDownload()
    {
        QTemporaryDir downloads;
        Release release;
        release.fileDelayMs = 1500;
        FakeReleaseHost host(release);
        ReleaseUpdateClient client(host.network(), clientOptions(host.url(), downloads.path()));
        runDetached(client.run());
        QTRY_VERIFY(host.paths().contains(objectPath));
        QCOMPARE(client.state(), State::Downloading);
        // The unfinished download has a name of its own, or none at all where the system can
        // write a file before naming it.
        QVERIFY(!filesIn(downloads.path()).contains("TrovikBooth-1.1.0.exe"));

        client.windowClosing(WindowClose::Plain);
        QCOMPARE(client.state(), State::Failed);
        QCOMPARE(filesIn(downloads.path()), QStringList{});
        QTest::qWait(release.fileDelayMs + 300); // past the moment the host sends the file
        QCOMPARE(client.state(), State::Failed);
        QCOMPARE(filesIn(downloads.path()), QStringList{});
        QVERIFY(m_launcher.opened.isEmpty());
    }

    // A client that goes while downloading takes its unfinished file with it.
    void destroyedMidDownload()
    {
        QTemporaryDir downloads;
        Release release;
        release.fileDelayMs = 1000;
        FakeReleaseHost host(release);
        auto client = std::make_unique<ReleaseUpdateClient>(
            host.network(), clientOptions(host.url(), downloads.path()));
        runDetached(client->run());
        QTRY_VERIFY(host.paths().contains(objectPath));
        client.reset();
        QCOMPARE(filesIn(downloads.path()), QStringList{});
        QTest::qWait(release.fileDelayMs + 300);
        QCOMPARE(filesIn(downloads.path()), QStringList{});
    }

    // The reference booth service stands in for the release host in the demo: with a release
    // tag the booking form gets that release's installer, without one the host has no release.
    void boothServiceAsReleaseHost_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("expected");
        QTest::newRow("release 1.1.0")
            << QStringList{"--release-tag", "1.1.0"} << int(State::Ready);
        QTest::newRow("no release") << QStringList{} << int(State::UpToDate);
    }
    void boothServiceAsReleaseHost()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, expected);
        QTemporaryDir dir;
        BoothServiceProcess service(BOOTH_SERVICE_BINARY,
                                    QStringList{"--data", dir.filePath("service")} + arguments);
        QVERIFY2(service.isRunning(), qPrintable(service.errorOutput()));
        const QString downloads = dir.filePath("Downloads");
        QVERIFY(QDir().mkpath(downloads));
        QNetworkAccessManager network; // goes first, with its kept-alive connections
        ReleaseUpdateClient client(&network, clientOptions(service.url(), downloads));
        runDetached(client.run());
        QTRY_VERIFY(settled(client.state()));
        QCOMPARE(int(client.state()), expected);
        if (expected == int(State::Ready))
            QVERIFY(readFile(downloads + "/TrovikBooth-1.1.0.exe")
                        .startsWith("Fennic demo installer, version 1.1.0\n"));
        else
            QCOMPARE(filesIn(downloads), QStringList{});
    }

    // "Install Now" opens the installer as a file URL and the kiosk goes on; a vanished file
    // is a failure that starts nothing.
    void installNow()
    {
        QTemporaryDir downloads;
        FakeReleaseHost host;
        const auto client = started(host, downloads.path());
        QTRY_VERIFY(settled(client->state()));
        QCOMPARE(client->state(), State::Ready);
        QVERIFY(client->install());
        const QString file = downloads.filePath("TrovikBooth-1.1.0.exe");
        QCOMPARE(m_launcher.opened, QList<QUrl>{QUrl::fromLocalFile(file)});
        QCOMPARE(client->state(), State::Ready);
        // The installer closes the kiosk's window before it replaces the program (an older one
        // without saying so).
        client->windowClosing(WindowClose::Plain);
        QCOMPARE(m_launcher.opened.size(), 1);

        QVERIFY(QFile::remove(file));
        QVERIFY(!client->install());
        QCOMPARE(client->state(), State::Failed);
        QCOMPARE(m_launcher.opened.size(), 1);
    }

    // A plain close, the operator's, starts the installer of a ready or put-off update; a
    // deliberate one, an installer's that closes the kiosk to replace or remove it, starts
    // nothing and leaves the installer for the next run.
    void closeWithUpdateReady_data()
    {
        QTest::addColumn<bool>("putOff");
        QTest::addColumn<WindowClose>("close");
        QTest::addColumn<bool>("starts");
        QTest::newRow("ready, a plain close") << false << WindowClose::Plain << true;
        QTest::newRow("put off, a plain close") << true << WindowClose::Plain << true;
        QTest::newRow("ready, an installer's close") << false << WindowClose::Deliberate << false;
        QTest::newRow("put off, an installer's close") << true << WindowClose::Deliberate << false;
    }
    void closeWithUpdateReady()
    {
        QFETCH(bool, putOff);
        QFETCH(WindowClose, close);
        QFETCH(bool, starts);
        QTemporaryDir downloads;
        FakeReleaseHost host;
        const auto client = started(host, downloads.path());
        QTRY_VERIFY(settled(client->state()));
        QCOMPARE(client->state(), State::Ready);
        if (putOff)
            client->putOff();
        client->windowClosing(close);
        const QString file = downloads.filePath("TrovikBooth-1.1.0.exe");
        QCOMPARE(m_launcher.opened,
                 starts ? QList<QUrl>{QUrl::fromLocalFile(file)} : QList<QUrl>{});
        QVERIFY(QFileInfo::exists(file));
    }

    // The installer waits in a folder the user can write to. It is not started when its bytes
    // changed after the download or a link took its place, nor when the file at its name was
    // swapped after its check and before the system is handed it: then not even for the same
    // bytes, as the system would open whatever lies there by then.
    void aChangedInstallerIsNotStarted_data()
    {
        QTest::addColumn<QString>("change"); // "rewritten", "renamed over" or "linked"
        QTest::addColumn<bool>("sameBytes");
        QTest::addColumn<bool>("afterCheck");
        QTest::newRow("rewritten after the download") << "rewritten" << false << false;
        QTest::newRow("a link to the same bytes after the download") << "linked" << true << false;
        QTest::newRow("renamed over after the check") << "renamed over" << false << true;
        QTest::newRow("renamed over with the same bytes after the check")
            << "renamed over" << true << true;
        QTest::newRow("a link to the same bytes after the check") << "linked" << true << true;
    }
    void aChangedInstallerIsNotStarted()
    {
        QFETCH(QString, change);
        QFETCH(bool, sameBytes);
        QFETCH(bool, afterCheck);
        QTemporaryDir downloads;
        FakeReleaseHost host;
        const auto client = started(host, downloads.path());
        QTRY_VERIFY(settled(client->state()));
        QCOMPARE(client->state(), State::Ready);
        const QString file = client->installerPath();
        const QByteArray installer = readFile(file);
        QByteArray bytes = installer;
        if (!sameBytes)
            bytes.back() = char(bytes.back() ^ 0x55); // same size, other content
        auto swap = [&] {
            if (change == "rewritten")
                return writeFile(file, bytes);
            const QString other = downloads.filePath("other.exe");
            writeFile(other, bytes);
            if (change == "linked") {
                QVERIFY(QFile::remove(file));
                SYMBOLIC_LINK_OR_SKIP(other, file);
            } else
                QVERIFY(std::rename(QFile::encodeName(other), QFile::encodeName(file)) == 0);
        };

        if (afterCheck) {
            const auto checked = CheckedInstaller::check(
                file, QCryptographicHash::hash(installer, QCryptographicHash::Sha256), {});
            QVERIFY(checked);
#ifdef Q_OS_WIN
            Q_UNUSED(swap);
            // The check holds the file open sharing reads alone: nothing can rewrite, delete or
            // rename over it until the launcher has it, and the checked file is what starts.
            const QString other = downloads.filePath("other.exe");
            writeFile(other, bytes);
            QVERIFY(!MoveFileExW(QDir::toNativeSeparators(other).toStdWString().c_str(),
                                 QDir::toNativeSeparators(file).toStdWString().c_str(),
                                 MOVEFILE_REPLACE_EXISTING));
            QVERIFY(!QFile::remove(file));
            QFile writer(file);
            QVERIFY(!writer.open(QIODevice::ReadWrite));
            QVERIFY(checked->start());
            QCOMPARE(m_launcher.opened, QList<QUrl>{QUrl::fromLocalFile(file)});
            QCOMPARE(readFile(file), installer);
            return;
#else
            swap();
            QVERIFY(!checked->start());
#endif
        } else {
            swap();
            QVERIFY(!client->install());
            QCOMPARE(client->state(), State::Failed);
        }
        QVERIFY(m_launcher.opened.isEmpty());
    }

    // With an expected signer, Windows checks the installer's Authenticode signature: an unsigned
    // file is refused, whatever its digest. Other systems know no such signatures and go by the
    // digest alone.
    void unsignedInstallerRefused()
    {
        QTemporaryDir downloads;
        const QString file = downloads.filePath("TrovikBooth-1.1.0.exe");
        const QByteArray bytes = Release().installer;
        writeFile(file, bytes);
        const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
        QVERIFY(CheckedInstaller::check(file, digest, {}));
#ifdef Q_OS_WIN
        QVERIFY(!CheckedInstaller::check(file, digest, "Fennic Kiosk Ltd"));
#else
        QVERIFY(CheckedInstaller::check(file, digest, "Fennic Kiosk Ltd"));
#endif
    }

    // An installer with a valid signature passes the check for its signer and no other. There is
    // no signed installer in the tree (a signature needs a certificate from a trusted root):
    // FENNIC_SIGNED_INSTALLER names one and FENNIC_SIGNED_INSTALLER_SIGNER its signer.
    void signedInstallerPasses()
    {
#ifndef Q_OS_WIN
        QSKIP("only Windows checks Authenticode signatures");
#else
        const QString file = qEnvironmentVariable("FENNIC_SIGNED_INSTALLER");
        const QString signer = qEnvironmentVariable("FENNIC_SIGNED_INSTALLER_SIGNER");
        if (file.isEmpty() || signer.isEmpty())
            QSKIP(
                "needs a really signed installer: set FENNIC_SIGNED_INSTALLER and "
                "FENNIC_SIGNED_INSTALLER_SIGNER (Wine has no trusted roots to check one against)");
        const QByteArray digest =
            QCryptographicHash::hash(readFile(file), QCryptographicHash::Sha256);
        QVERIFY(CheckedInstaller::check(file, digest, signer));
        QVERIFY(!CheckedInstaller::check(file, digest, signer + " Ltd"));
#endif
    }

#ifndef FENNIC_CORE_ONLY
    // The card on the real booking form: nothing while the check runs, then the card with its
    // texts in the bottom-right corner. "Later" hides it; closing the window then starts the
    // installer and lets the window close.
    void cardOnBookingForm()
    {
        FakeReleaseHost host;
        UpdaterKiosk kiosk(host.url());
        QQmlApplicationEngine engine;
        kiosk.context->attachTo(&engine);
        QQuickWindow *window = showRootView(engine);
        QVERIFY(window);
        kiosk.windows.attach(window);
        auto item = [window](const QString &name) { return findItem(window->contentItem(), name); };
        auto text = [&](const QString &name) { return item(name)->property("text").toString(); };

        QTRY_VERIFY(item("updateCard"));
        auto *updater = window->findChild<UpdaterWidgetState *>();
        QVERIFY(updater && updater->client());
        QTRY_COMPARE(updater->client()->state(), State::Ready);
        QQuickItem *card = item("updateCard");
        QVERIFY(card->isVisible());
        QCOMPARE(text("updateTitle"), QString("Update Ready"));
        QCOMPARE(text("updateVersionText"), QString("Version 1.1.0 is now ready to be installed!"));
        QCOMPARE(text("updateRunningText"), QString("You are currently running version 1.0.0."));
        QCOMPARE(text("updateAdviceText"),
                 QString("Update now to get the latest features and fixes."));
        QCOMPARE(text("updateLaterButton"), QString("Later"));
        QCOMPARE(text("updateInstallButton"), QString("Install Now"));
        QVERIFY(item("updateInstallIcon") && item("updateInstallIcon")->isVisible());
        const QRectF placed = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        QCOMPARE(placed.right(), window->width() - 10.0);
        QCOMPARE(placed.bottom(), window->height() - 10.0);
        QVERIFY(item("keypad")->isVisible()); // the form is still there under the card
        if (const QString screenshots = qEnvironmentVariable("FENNIC_SCREENSHOTS");
            !screenshots.isEmpty())
            window->grabWindow().save(screenshots + "/update-ready.png");

        auto click = [window](QQuickItem *target) {
            QTest::mouseClick(
                window, Qt::LeftButton, {},
                target->mapToScene(QPointF(target->width(), target->height()) / 2).toPoint());
        };
        // "Install Now" starts the installer; the kiosk and the card stay.
        const QString file = QDir(kiosk.downloads).filePath("TrovikBooth-1.1.0.exe");
        click(item("updateInstallButton"));
        QTRY_COMPARE(m_launcher.opened, QList<QUrl>{QUrl::fromLocalFile(file)});
        QVERIFY(card->isVisible());
        m_launcher.opened.clear();

        click(item("updateLaterButton"));
        QTRY_VERIFY(!card->isVisible());
        QCOMPARE(updater->client()->state(), State::PutOff);
        QVERIFY(QFileInfo::exists(file));
        QVERIFY(m_launcher.opened.isEmpty());

        QVERIFY(window->close());
        QCOMPARE(m_launcher.opened, QList<QUrl>{QUrl::fromLocalFile(file)});
        QVERIFY(!window->isVisible());
    }

    // An installer closing the kiosk announces it first (on Windows by a window message, which
    // the kiosk's listener hears): the window closes, and the downloaded installer, ready or
    // put off, is not started but stays.
    void installerClosesBookingForm_data()
    {
        QTest::addColumn<bool>("putOff");
        QTest::newRow("ready") << false;
        QTest::newRow("put off") << true;
    }
    void installerClosesBookingForm()
    {
        QFETCH(bool, putOff);
        FakeReleaseHost host;
        UpdaterKiosk kiosk(host.url());
        DeliberateCloseListener listener([&kiosk] { kiosk.windows.announceDeliberateClose(); });
        QQmlApplicationEngine engine;
        kiosk.context->attachTo(&engine);
        QQuickWindow *window = showRootView(engine);
        QVERIFY(window);
        kiosk.windows.attach(window);
        auto *updater = window->findChild<UpdaterWidgetState *>();
        QTRY_VERIFY(updater && updater->client());
        QTRY_COMPARE(updater->client()->state(), State::Ready);
        if (putOff)
            updater->later();

        QVERIFY(announceInstallerClose(kiosk.windows));
        QVERIFY(window->close());
        QVERIFY(!window->isVisible());
        QVERIFY(m_launcher.opened.isEmpty());
        QVERIFY(QFileInfo::exists(QDir(kiosk.downloads).filePath("TrovikBooth-1.1.0.exe")));
    }

    // With nothing ready the window closes at once, and nothing is started.
    void closeWithNothingReady()
    {
        Release release;
        release.tag = "1.0.0";
        FakeReleaseHost host(release);
        UpdaterKiosk kiosk(host.url());
        QQmlApplicationEngine engine;
        kiosk.context->attachTo(&engine);
        QQuickWindow *window = showRootView(engine);
        QVERIFY(window);
        kiosk.windows.attach(window);
        auto *updater = window->findChild<UpdaterWidgetState *>();
        QTRY_VERIFY(updater && updater->client());
        QTRY_COMPARE(updater->client()->state(), State::UpToDate);
        QVERIFY(!findItem(window->contentItem(), "updateCard")->isVisible());

        QVERIFY(window->close());
        QVERIFY(!window->isVisible());
        QVERIFY(m_launcher.opened.isEmpty());
        QCOMPARE(filesIn(kiosk.downloads), QStringList{});
    }
#endif
};

QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
