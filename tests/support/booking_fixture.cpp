/*
 * Prepares the pictures, the fixed day and the cache entries that booking tests start from.
 */
#include "booking_fixture.h"

#include "local_drive_cache/box_store/box_store.h"
#include "test_files.h"

#include <QDir>
#include <QTest>

BookingFixture::BookingFixture(QDate today)
{
    QDir().mkpath(assets);
    writeFile(assets + "/default_strip.jpg", solidJpeg(1200, 1800));
    writeFile(assets + "/default_inst.jpg", solidJpeg(1080, 1080));
    model.setToday([today] { return today; });
}

void BookingFixture::writeCacheBox(const QList<QPair<QString, QString>> &entries) const
{
    // A failed check returns from this function only, so the calling test runs on. The folder is
    // made here because the constructor creates just the assets.
    QVERIFY(QDir().mkpath(settingsFolder));
    BoxStore store;
    store.setHomeFolder(settingsFolder);
    QString error;
    const auto box = store.openBox("1234", &error);
    QVERIFY2(box, qPrintable(error));
    for (const auto &[key, value] : entries)
        QVERIFY2(box->put(key, value, &error), qPrintable(error));
}
