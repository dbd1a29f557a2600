#pragma once

#include "imaging/image_codec.h"
#include "imaging/strip_geometry.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QImage>
#include <QString>

// A strip being composed: the frame decoded once, each photo laid twice on its row, in two
// columns, as it comes, then the strip written. A capture series lays its photos as their
// squares are made, so that the guest's wait after the last photo holds only that photo's row
// and the strip's encoding. Not thread-safe.
class StripCanvas
{
public:
    // Throws ImageError when the frame does not decode.
    StripCanvas(const QByteArray &templateBytes, qint64 stripWidth);
    StripCanvas(const StripCanvas &) = delete;
    StripCanvas &operator=(const StripCanvas &) = delete;

    // Lays the photo on row `row` (from 0). Throws ImageError when it does not decode.
    void place(int row, const QByteArray &photo);
    // Writes the strip to stripFolder/fileName and returns the written file's path. Throws
    // ImageError.
    QString save(const QString &stripFolder, const QString &fileName);

private:
    ScratchBuffer m_canvasBuffer, m_photoBuffer;
    QImage m_canvas; // the frame, drawn on in place
    QByteArray m_exif;
    StripGeometry m_geometry;
};

// Lays each photo twice, in two columns, onto the frame and writes the strip to
// stripFolder/fileName; returns the written file's path. Throws ImageError.
QString createPhotoStrip(const QByteArrayList &photos, const QByteArray &templateBytes,
                         const QString &stripFolder, const QString &fileName, qint64 stripWidth);
