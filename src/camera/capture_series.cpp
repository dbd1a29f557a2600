#include "capture_series.h"

#include "imaging/image_workers.h"
#include "imaging/strip_creator.h"
#include "utility/kiosk_log.h"

#include <QFutureWatcher>
#include <QMutex>
#include <QPromise>
#include <exception>
#include <memory>
#include <vector>

// What the picture workers share with the series; it lives until the last of them ends.
struct CaptureSeries::Work
{
    Work(int photos, StripFrame strip) : frame(std::move(strip)), squares(size_t(photos))
    {
        stripPromise.start();
    }

    // Records a photo's square (none when it failed). True for the caller that is to compose
    // the strip: every photo is done and the series was not abandoned.
    bool photoDone(size_t index, std::optional<QByteArray> square)
    {
        QMutexLocker lock(&mutex);
        squares[index] = std::move(square);
        ++done;
        if (done < squares.size() || abandoned)
            return false;
        composing = true;
        return true;
    }

    // Lays a photo's square on the strip as soon as it is made. A photo that failed leaves the
    // rows to be laid out anew, in order, by compose().
    void lay(size_t index, const std::optional<QByteArray> &square)
    {
        QMutexLocker lock(&canvasMutex);
        if (canvasSpoiled)
            return;
        try {
            if (square) {
                if (!canvas)
                    canvas = std::make_unique<StripCanvas>(frame.frameBytes, frame.stripWidth);
                canvas->place(int(index), *square);
                return;
            }
        } catch (...) {
            // compose() composes the strip whole, and reports the error then.
        }
        canvasSpoiled = true;
        canvas.reset();
    }

    void compose()
    {
        QByteArrayList photos;
        QString name;
        {
            QMutexLocker lock(&mutex);
            for (const std::optional<QByteArray> &square : squares)
                if (square)
                    photos << *square;
            name = fileName;
        }
        std::unique_ptr<StripCanvas> laid;
        {
            QMutexLocker lock(&canvasMutex);
            if (!canvasSpoiled)
                laid = std::move(canvas);
        }
        try {
            stripPromise.addResult(std::optional<QString>(
                laid ? laid->save(frame.folder, name)
                     : createPhotoStrip(photos, frame.frameBytes, frame.folder, name,
                                        frame.stripWidth)));
        } catch (...) {
            stripPromise.setException(std::current_exception());
        }
        stripPromise.finish();
    }

    // True when the strip is given up: its composition had not begun.
    bool abandon()
    {
        QMutexLocker lock(&mutex);
        if (composing || abandoned)
            return false;
        abandoned = true;
        stripPromise.addResult(std::optional<QString>());
        stripPromise.finish();
        return true;
    }

    // One photo on a picture worker: its square is reported before the strip is composed, so
    // the owner gets the last square first.
    static void processPhoto(const std::shared_ptr<Work> &work, size_t index,
                             const ProcessImageData &photo,
                             const std::shared_ptr<QPromise<QByteArray>> &report)
    {
        std::optional<QByteArray> square;
        try {
            square = processImageInBackgroundHelper(photo);
            report->addResult(*square);
        } catch (const std::exception &error) {
            // The series goes on; the strip has one photo fewer.
            KioskLog::line(QStringLiteral("Error processing image: ") +
                           QString::fromUtf8(error.what()));
            report->setException(std::current_exception());
        } catch (...) {
            KioskLog::line(QStringLiteral("Error processing image: an unknown failure"));
            report->setException(std::current_exception());
        }
        report->finish();
        work->lay(index, square); // before it counts as done: compose() finds every row laid
        if (work->photoDone(index, std::move(square)))
            work->compose();
    }

    const StripFrame frame;
    QPromise<std::optional<QString>> stripPromise;

    QMutex mutex;                                   // guards what follows
    std::vector<std::optional<QByteArray>> squares; // in capture order
    size_t done = 0;
    QString fileName; // the last photo's
    bool composing = false;
    bool abandoned = false;

    QMutex canvasMutex;                  // guards what follows
    std::unique_ptr<StripCanvas> canvas; // the rows laid so far, while no photo has failed
    bool canvasSpoiled = false;
};

CaptureSeries::CaptureSeries(int photos, StripFrame frame, QObject *parent)
    : QObject(parent), m_work(std::make_shared<Work>(photos, std::move(frame)))
{}

CaptureSeries::~CaptureSeries()
{
    // A series left before its last photo can have no strip; one that has them all goes on.
    if (size_t(m_added) < m_work->squares.size())
        m_work->abandon();
}

void CaptureSeries::addPhoto(ProcessImageData photo)
{
    if (size_t(m_added) >= m_work->squares.size())
        return;
    const size_t index = size_t(m_added++);
    if (index + 1 == m_work->squares.size()) {
        QMutexLocker lock(&m_work->mutex);
        m_work->fileName = photo.fileName;
    }
    auto report = std::make_shared<QPromise<QByteArray>>();
    report->start();
    // Watched by a child of the series: its end reaches nobody once the series is gone.
    auto *watcher = new QFutureWatcher<QByteArray>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const QFuture<QByteArray> square = watcher->future();
        watcher->deleteLater();
        if (square.resultCount() == 1) // none when the photo failed
            emit squareReady(square.resultAt(0));
    });
    watcher->setFuture(report->future());
    ImageWorkers::run(&Work::processPhoto, m_work, index, std::move(photo), report);
}

QFuture<std::optional<QString>> CaptureSeries::strip() const
{
    return m_work->stripPromise.future();
}

void CaptureSeries::abandon()
{
    m_work->abandon();
}
