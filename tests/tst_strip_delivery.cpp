#include "delivery/strip_delivery.h"
#include "delivery/upload_queue.h"
#include "delivery/upload_retrier.h"
#include "fake_http_server.h"
#include "platform/hot_folder_copy.h"
#include "scripted_http_peer.h"
#include "test_files.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>
#include <qcorotask.h>

using namespace std::chrono_literals;

namespace {

using Mode = VisitRecord::Mode;
using Upload = VisitRecord::Upload;

// The guest's upload wait where the service is slow, long enough for the small strip to reach it;
// the late answer comes well after it.
constexpr auto shortUploadWait = 700ms;
constexpr auto lateAnswer = 1500ms;

// An order folder with a composed strip, a hot folder, and the booth service on loopback. The
// service takes the upload as `service` says: its status ("200", "500", "413"), "down" (nothing
// listens), "silent" (takes the request and never answers) or "late 200" (answers 200 once the
// guest's wait is over).
struct Delivery
{
    QTemporaryDir dir;
    QString order = dir.filePath("orders/1234");
    QString strips = order + "/260101/strip_photos";
    // Named as the printer's software names it, spaces included, and written the system's way
    // (backslashes on Windows), as an operator copies it into the settings.
    QString hotFolder = QDir::toNativeSeparators(dir.filePath("DNP/Hot Folder/Prints/4x6_2IN"));
    QString stripName = QStringLiteral("1767225600123.jpg");
    QByteArray strip = solidJpeg(60, 180, Qt::darkRed);
    std::atomic<int> uploadStatus = 200;
    FakeHttpServer service;
    std::unique_ptr<ScriptedHttpPeer> slowService;
    QUrl photoBaseUrl;
    QNetworkAccessManager network;
    UploadRetrier
        retrier; // its first pass half a minute away: the queue stays as the guest left it
    VisitRecorder visits;
    StripDelivery delivery;

    Delivery(bool hotFolderWorks, const QString &serviceAnswer)
        : slowService(slowPeer(serviceAnswer)),
          photoBaseUrl(slowService               ? slowService->url()
                       : serviceAnswer == "down" ? closedPort()
                                                 : service.url()),
          retrier(&network, photoBaseUrl),
          delivery(&network, photoBaseUrl, hotFolder, &retrier, &visits)
    {
        if (slowService)
            delivery.setUploadWait(shortUploadWait);
        else if (serviceAnswer != "down")
            uploadStatus = serviceAnswer.toInt();
        QDir().mkpath(strips);
        writeFile(stripFile(), strip);
        if (hotFolderWorks)
            QDir().mkpath(hotFolder);
        else if (QDir().mkpath(QFileInfo(hotFolder).path()))
            writeFile(hotFolder, "a file where the hot folder should be");
        service.setHandler([this](const FakeHttpServer::Request &) {
            const int status = uploadStatus;
            return FakeHttpServer::Response{status, status == 200 ? "stored\n" : "failed\n"};
        });
    }

    static QUrl closedPort()
    {
        FakeHttpServer gone;
        return gone.url();
    }
    static std::unique_ptr<ScriptedHttpPeer> slowPeer(const QString &serviceAnswer)
    {
        using Script = ScriptedHttpPeer::Script;
        if (serviceAnswer == "silent")
            return std::make_unique<ScriptedHttpPeer>(
                Script{.answer = {}, .ending = ScriptedHttpPeer::Ending::silence});
        if (serviceAnswer == "late 200")
            return std::make_unique<ScriptedHttpPeer>(
                Script{.answer = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nstored\n",
                       .answerAfter = lateAnswer});
        return nullptr;
    }
    bool slow() const { return slowService != nullptr; }
    QString stripFile() const { return strips + "/" + stripName; }
    StripToDeliver toDeliver(VisitRecorder::VisitId visit) const
    {
        return {.stripFile = stripFile(),
                .fileName = stripName,
                .eventId = "ev",
                .orderFolder = order,
                .visit = visit};
    }
    QStringList uploads() const
    {
        QStringList paths;
        for (const FakeHttpServer::Request &request : service.requests())
            paths << request.path;
        return paths;
    }
    // The uploads that reached whichever service there is.
    qsizetype uploadsSent() const
    {
        return slowService ? slowService->requestsRead() : uploads().size();
    }
};

// The delivery to its end, with the copy failure it lets through as text (QCoro::waitFor would
// not end on an exception).
QCoro::Task<std::pair<DeliveryOutcome, QString>>
deliverCatching(StripDelivery &delivery, StripToDeliver strip, Mode mode, bool guestHere)
{
    try {
        QCoro::Task<DeliveryOutcome> delivering =
            guestHere ? delivery.deliver(std::move(strip), mode)
                      : delivery.deliverWithoutGuest(std::move(strip), mode);
        co_return std::pair{co_await std::move(delivering), QString()};
    } catch (const CopyFileError &error) {
        co_return std::pair{DeliveryOutcome(), QString::fromUtf8(error.what())};
    }
}

} // namespace

Q_DECLARE_METATYPE(VisitRecord::Mode)
Q_DECLARE_METATYPE(VisitRecord::Upload)

class TestStripDelivery : public QObject
{
    Q_OBJECT

private slots:
    void deliver_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("guestHere"); // false: the guest left before seeing the strip
        QTest::addColumn<bool>("hotFolderWorks");
        QTest::addColumn<QString>("service"); // how it takes the upload, as Delivery says
        QTest::addColumn<bool>("printed");
        QTest::addColumn<bool>("uploadSent");
        QTest::addColumn<Upload>("upload"); // in the outcome and the visit log
        QTest::addColumn<bool>("copyFails");

        const std::pair<Mode, const char *> modes[] = {
            {Mode::normal, "normal"}, {Mode::printOnly, "print-only"}, {Mode::qrOnly, "QR-only"}};
        for (const auto &[mode, modeName] : modes) {
            for (const bool guestHere : {true, false}) {
                for (const bool hotFolderWorks : {true, false}) {
                    for (const QString service :
                         {"200", "500", "413", "down", "silent", "late 200"}) {
                        // Nobody takes a print for a guest who has gone.
                        const bool prints = mode != Mode::qrOnly && guestHere;
                        const bool shares = mode != Mode::printOnly;
                        const bool copyFails = prints && !hotFolderWorks;
                        // A failed copy ends the delivery: nothing is shared then.
                        const bool tries = shares && !copyFails;
                        Upload upload = Upload::none;
                        if (tries)
                            upload = service == "200" ? Upload::yes : Upload::queued;
                        QTest::addRow("%s, guest %s, hot folder %s, service %s", modeName,
                                      guestHere ? "here" : "gone",
                                      hotFolderWorks ? "ok" : "failing", qPrintable(service))
                            << mode << guestHere << hotFolderWorks << service
                            << (prints && hotFolderWorks) << (tries && service != "down") << upload
                            << copyFails;
                    }
                }
            }
        }
    }

    // Mode x guest x hot folder x service: what is printed, uploaded, queued and recorded. A
    // service that is silent or answers only after the guest's wait costs the guest that wait:
    // the request is aborted and the strip queued once, and a late answer changes nothing.
    void deliver()
    {
        QFETCH(Mode, mode);
        QFETCH(bool, guestHere);
        QFETCH(bool, hotFolderWorks);
        QFETCH(QString, service);
        QFETCH(bool, printed);
        QFETCH(bool, uploadSent);
        QFETCH(Upload, upload);
        QFETCH(bool, copyFails);
        Delivery delivery(hotFolderWorks, service);
        const VisitRecorder::VisitId visit = delivery.visits.begin(mode, 42);
        QSignalSpy copying(&delivery.delivery, &StripDelivery::copying);
        QSignalSpy printedSignals(&delivery.delivery, &StripDelivery::printed);
        QSignalSpy copyFailed(&delivery.delivery, &StripDelivery::copyFailed);

        const auto [outcome, copyError] = QCoro::waitFor(
            deliverCatching(delivery.delivery, delivery.toDeliver(visit), mode, guestHere));
        QCOMPARE(!copyError.isEmpty(), copyFails);
        // The printer watch hears of each copy as it begins and as it ends, how it ended.
        const bool prints = mode != Mode::qrOnly && guestHere;
        QCOMPARE(copying.size(), prints ? 1 : 0);
        if (prints)
            QCOMPARE(copying[0][0].toString(), delivery.stripName);
        QCOMPARE(printedSignals.size(), printed ? 1 : 0);
        QCOMPARE(copyFailed.size(), copyFails ? 1 : 0);
        if (copyFails) {
            QVERIFY2(copyError.startsWith("Error copying file: "), qPrintable(copyError));
            QCOMPARE(copyFailed[0][0].toString(), delivery.stripName);
            // In plain words, for the booth's status.
            QCOMPARE(copyFailed[0][1].toString(),
                     QDir::fromNativeSeparators(delivery.hotFolder) + " is not a folder");
        } else {
            QCOMPARE(outcome.printed, printed);
            QCOMPARE(outcome.upload, upload);
        }
        if (delivery.slow() && uploadSent) {
            // Given up: the connection is the kiosk's to end, and a late answer finds it gone.
            QTRY_COMPARE(delivery.slowService->closedByClient(), 1);
            if (service == "late 200")
                QTest::qWait(lateAnswer.count());
        }

        // Printed: the strip in the hot folder under its own name, and nothing else there.
        if (hotFolderWorks)
            QCOMPARE(filesIn(delivery.hotFolder),
                     printed ? QStringList{delivery.stripName} : QStringList{});
        if (printed)
            QCOMPARE(readFile(delivery.hotFolder + "/" + delivery.stripName), delivery.strip);
        // Uploaded, or queued for another try.
        QCOMPARE(delivery.uploadsSent(), uploadSent ? 1 : 0);
        if (uploadSent && !delivery.slow())
            QCOMPARE(delivery.uploads(), QStringList{"/api/photos/ev/" + delivery.stripName});
        const UploadQueue queue(delivery.order);
        if (upload == Upload::queued) {
            QTRY_COMPARE(queue.read().entries.size(), 1);
            const PendingUpload queued = queue.read().entries[0];
            QCOMPARE(queued.stripPath, delivery.stripFile());
            // The guest's upload is the first send: a refusal of it is the first refusal.
            QCOMPARE(queued.attempts, 1);
            QCOMPARE(queued.refusals, service == "413" ? 1 : 0);
            QCOMPARE(queued.refusedStatus, service == "413" ? 413 : 0);
        } else {
            QTest::qWait(20); // a queued entry is written in a worker
            QVERIFY(!QFile::exists(queue.filePath()));
        }
        // Recorded as it happened, once. The strip stays in its folder whatever became of it.
        QTRY_COMPARE(
            readVisitLog(delivery.order, nullptr).value_or(VisitLogContents()).visits.size(), 1);
        const VisitRecord record = readVisitLog(delivery.order, nullptr)->visits[0];
        QCOMPARE(record.mode, mode);
        QCOMPARE(record.printed, printed);
        QCOMPARE(record.uploaded, upload);
        QCOMPARE(record.processingMs, 42);
        QVERIFY(!delivery.visits.isOpen(visit));
        QCOMPARE(readFile(delivery.stripFile()), delivery.strip);
        QCOMPARE(queue.read().entries.size(), upload == Upload::queued ? 1 : 0);
    }

    // An event without an id cannot be sent, now or later: the record says it failed, and no
    // queue claims to hold the strip.
    void eventWithoutAnId()
    {
        Delivery delivery(true, "200");
        const VisitRecorder::VisitId visit = delivery.visits.begin(Mode::qrOnly, 1);
        StripToDeliver strip = delivery.toDeliver(visit);
        strip.eventId.clear();

        const DeliveryOutcome outcome =
            QCoro::waitFor(delivery.delivery.deliver(strip, Mode::qrOnly));
        QCOMPARE(outcome.upload, Upload::no);
        QVERIFY(delivery.uploads().isEmpty());
        QTRY_COMPARE(
            readVisitLog(delivery.order, nullptr).value_or(VisitLogContents()).visits.size(), 1);
        QCOMPARE(readVisitLog(delivery.order, nullptr)->visits[0].uploaded, Upload::no);
        QVERIFY(!QFile::exists(UploadQueue(delivery.order).filePath()));
    }
};

QTEST_GUILESS_MAIN(TestStripDelivery)
#include "tst_strip_delivery.moc"
