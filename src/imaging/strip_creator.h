#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QImage>
#include <QString>

// Lays each photo twice, in two columns, onto the frame and writes the strip to
// stripFolder/fileName; returns the written file's path. Throws ImageError.
QString createPhotoStrip(const QByteArrayList &photos, const QByteArray &templateBytes,
                         const QString &stripFolder, const QString &fileName, qint64 stripWidth);
