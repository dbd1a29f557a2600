#pragma once

#include "imaging/photo_processing.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

// The photo work of one capture series, off the owner's (UI) thread. Each photo is squared on a
// picture worker as soon as it is handed over; the worker that finishes the last of them
// composes the strip right away, with no hand-over through the owner's thread in between.
//
// Each square reaches the owner's thread through squareReady, in the order the workers finish
// and always before the strip. The strip lays the squares in the order the photos were taken;
// a photo that failed is logged and left out, so the strip has one fewer.
//
// The work outlives the object: once the last photo is handed over, the strip is written even
// when the series is destroyed meanwhile (its future still reports it); squareReady is then not
// emitted. abandon() gives the strip up instead.
class CaptureSeries : public QObject
{
    Q_OBJECT

public:
    // Where the strip goes; its file takes the last photo's name.
    struct StripFrame
    {
        QByteArray frameBytes; // the encoded strip frame
        QString folder;        // the day's strip_photos folder
        qint64 stripWidth = 0;
    };

    CaptureSeries(int photos, StripFrame frame, QObject *parent = nullptr);
    ~CaptureSeries() override;

    // Hands the next photo to a picture worker. Photos past the series' count are ignored.
    void addPhoto(ProcessImageData photo);
    int photosAdded() const { return m_added; }

    // The strip's path once composed; std::nullopt when the series was abandoned first. Fails
    // with the composition's ImageError.
    QFuture<std::optional<QString>> strip() const;

    // No strip is composed unless its composition has already begun.
    void abandon();

signals:
    void squareReady(const QByteArray &square);

private:
    struct Work;
    std::shared_ptr<Work> m_work;
    int m_added = 0;
};
