#pragma once

#include "imaging/image_codec.h"
#include "imaging/jpeg_rows.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// One camera photo's job: everything is a copy, so the worker shares nothing.
struct ProcessImageData
{
    QString imageFile;    // the camera's file
    QString outputFolder; // the day's raw_photos folder
    QString fileName;     // "<capture ms>.jpg"
    qint64 stripWidth = 0;
};

// The strip's square photo from a picture of any size: scaled to height S with nearest-neighbour
// sampling (target column x takes source column trunc(x * sourceWidth / targetWidth), likewise
// for rows), then cut to the centred square of side S. A picture narrower than it is tall gives
// the full scaled width. Only the kept columns are sampled; the result is the same. Given a
// buffer, the square uses its memory. Throws ImageError when the side is not positive or the
// scaled width would be 0.
QImage squarePhoto(const QImage &source, qint64 side, ScratchBuffer *buffer = nullptr);
// The same square read from a JPEG row by row: only the sampled rows are decoded in full. Throws
// ImageError also when the JPEG's data breaks off beyond decoding.
QImage squarePhoto(JpegRows &source, qint64 side, ScratchBuffer *buffer = nullptr);

// Encodes the image as a quality-100 JPEG (with the EXIF block, if any) and writes it to the
// path, replacing any file there: the file appears whole or not at all (replaceFile, not synced
// to the disk). The photo job and the strip job write through it. The JPEG is encoded into
// `jpegBuffer`, or without one into this thread's own, kept for its next photo. Returns the bytes
// written, valid until that buffer's next use. Throws ImageError.
QByteArrayView savePhoto(const QImage &image, const QString &path, const QByteArray &exif = {},
                         ScratchBuffer *jpegBuffer = nullptr);

// The photo job. Runs on the calling thread and starts none of its own: the kiosk runs it on a
// picture worker (CaptureSeries); fennictl and the benchmarks call it directly.
// Reads, decodes (EXIF orientation applied), squares and writes the photo into
// outputFolder/fileName; returns the file's JPEG bytes. Throws ImageError.
QByteArray processImageInBackground(const QString &imageFile, const QString &outputFolder,
                                    const QString &fileName, qint64 stripWidth);
// The same taking the job's copy, as the worker pool calls it.
QByteArray processImageInBackgroundHelper(const ProcessImageData &data);
