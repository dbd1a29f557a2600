#pragma once

#include "local_drive_cache/local_drive_cache.h"
#include "provider/data_model.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

// What the data model's bookings need, in a temporary folder: the assets folder with the
// default strip (1200 x 1800) and inst (1080 x 1080) pictures, the orders folder (not yet
// created) and order 1234 in it; the offline cache and the data model, whose day is `today`.
struct BookingFixture
{
    explicit BookingFixture(QDate today);

    // Writes the entries into order 1234's cache box, as an earlier booking leaves them; the box
    // is closed again.
    void writeCacheBox(const QList<QPair<QString, QString>> &entries) const;

    QTemporaryDir dir;
    QString assets = dir.filePath("assets");
    QString initPath = dir.filePath("orders/");
    QString order = initPath + "1234";
    QString settingsFolder = order + "/Settings";
    LocalDriveCache cache;
    DataModel model{&cache, assets};
};
