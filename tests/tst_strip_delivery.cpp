#include "delivery/strip_delivery.h"
#include "delivery/upload_queue.h"
#include "delivery/upload_retrier.h"
#include "fake_http_server.h"
#include "platform/hot_folder_copy.h"
#include "test_files.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <qcorotask.h>

namespace {

using Mode = VisitRecord::Mode;
using Upload = VisitRecord::Upload;

// An order folder with a composed strip, a hot folder, and the booth service on loopback.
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
    QNetworkAccessManager network;
    UploadRetrier retrier;
    VisitRecorder visits;
    StripDelivery delivery;

    Delivery(bool hotFolderWorks, bool serviceUp)
        : retrier(&network, serviceUp ? service.url() : closedPort()),
          delivery(&network, serviceUp ? service.url() : closedPort(), hotFolder, &retrier, &visits)
    {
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
};

// The delivery to its end, with the copy failure it lets through as text (QCoro::waitFor would
// not end on an exception).
QCoro::Task<std::pair<DeliveryOutcome, QString>> deliverCatching(StripDelivery &delivery,
                                                                 StripToDeliver strip, Mode mode)
{
    try {
        QCoro::Task<DeliveryOutcome> delivering = delivery.deliver(std::move(strip), mode);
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
        QTest::addColumn<bool>("hotFolderWorks");
        QTest::addColumn<QString>("service"); // its status for the upload, or "down"
        QTest::addColumn<bool>("printed");
        QTest::addColumn<bool>("uploadSent");
        QTest::addColumn<Upload>("upload"); // in the outcome and the visit log
        QTest::addColumn<bool>("copyFails");

        const std::pair<Mode, const char *> modes[] = {
            {Mode::normal, "normal"}, {Mode::printOnly, "print-only"}, {Mode::qrOnly, "QR-only"}};
        for (const auto &[mode, modeName] : modes) {
            for (const bool hotFolderWorks : {true, false}) {
                for (const QString service : {"200", "500", "413", "down"}) {
                    const bool prints = mode != Mode::qrOnly;
                    const bool shares = mode != Mode::printOnly;
                    const bool copyFails = prints && !hotFolderWorks;
                    // A failed copy ends the delivery: nothing is shared then.
                    const bool tries = shares && !copyFails;
                    Upload upload = Upload::none;
                    if (tries)
                        upload = service == "200" ? Upload::yes : Upload::queued;
                    QTest::addRow("%s, hot folder %s, service %s", modeName,
                                  hotFolderWorks ? "ok" : "failing", qPrintable(service))
                        << mode << hotFolderWorks << service << (prints && hotFolderWorks)
                        << (tries && service != "down") << upload << copyFails;
                }
            }
        }
    }

    // Mode x hot folder x service: what is printed, uploaded, queued and recorded.
    void deliver()
    {
        QFETCH(Mode, mode);
        QFETCH(bool, hotFolderWorks);
        QFETCH(QString, service);
        QFETCH(bool, printed);
        QFETCH(bool, uploadSent);
        QFETCH(Upload, upload);
        QFETCH(bool, copyFails);
        Delivery delivery(hotFolderWorks, service != "down");
        if (service != "down")
            delivery.uploadStatus = service.toInt();
        const VisitRecorder::VisitId visit = delivery.visits.begin(mode, 42);
        QSignalSpy copying(&delivery.delivery, &StripDelivery::copying);
        QSignalSpy printedSignals(&delivery.delivery, &StripDelivery::printed);
        QSignalSpy copyFailed(&delivery.delivery, &StripDelivery::copyFailed);

        const auto [outcome, copyError] =
            QCoro::waitFor(deliverCatching(delivery.delivery, delivery.toDeliver(visit), mode));
        QCOMPARE(!copyError.isEmpty(), copyFails);
        // The printer watch hears of each copy as it begins and as it ends, how it ended.
        const bool prints = mode != Mode::qrOnly;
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

        // Printed: the strip in the hot folder under its own name, and nothing else there.
        if (hotFolderWorks)
            QCOMPARE(filesIn(delivery.hotFolder),
                     printed ? QStringList{delivery.stripName} : QStringList{});
        if (printed)
            QCOMPARE(readFile(delivery.hotFolder + "/" + delivery.stripName), delivery.strip);
        // Uploaded, or queued for another try.
        QCOMPARE(delivery.uploads(),
                 uploadSent ? QStringList{"/api/photos/ev/" + delivery.stripName} : QStringList{});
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
        // Recorded as it happened.
        QTRY_COMPARE(
            readVisitLog(delivery.order, nullptr).value_or(VisitLogContents()).visits.size(), 1);
        const VisitRecord record = readVisitLog(delivery.order, nullptr)->visits[0];
        QCOMPARE(record.mode, mode);
        QCOMPARE(record.printed, printed);
        QCOMPARE(record.uploaded, upload);
        QCOMPARE(record.processingMs, 42);
        QVERIFY(!delivery.visits.isOpen(visit));
    }

    // An event without an id cannot be sent, now or later: the record says it failed, and no
    // queue claims to hold the strip.
    void eventWithoutAnId()
    {
        Delivery delivery(true, true);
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
