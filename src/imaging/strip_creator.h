#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QImage>
#include <QString>
#include <qcorotask.h>

// The strip job: everything is a copy, so the worker shares nothing.
struct PhotoStripData
{
    QByteArrayList photos;    // the squares' JPEG bytes, top row first
    QByteArray templateBytes; // the encoded strip frame
    QString stripFolder;      // the day's strip_photos folder
    QString fileName;         // the series' last photo's name
    qint64 stripWidth = 0;
};

// Lays each photo twice, in two columns, onto the frame and writes the strip to
// stripFolder/fileName; returns the written file's path. Throws ImageError.
QString createPhotoStrip(const QByteArrayList &photos, const QByteArray &templateBytes,
                         const QString &stripFolder, const QString &fileName, qint64 stripWidth);
QString createPhotoStripHelper(const PhotoStripData &data);

// Runs the composition on a picture worker thread; the UI thread only awaits it.
QCoro::Task<QString> createPhotoStripInWorker(PhotoStripData data);
