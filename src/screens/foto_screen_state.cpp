/*
 * Supplies the capture screen's QML with the background, the view scale and the photo files, all
 * taken from the shared models. attach() reads the first two once and subscribes to the capture
 * model, whose changed signal leads to readPhotos(). The window's first drawn frame empties that
 * model through clearModelOnce(), so attach() has to come before that frame.
 */
#include "foto_screen_state.h"

#include "app/app_context.h"
#include "provider/order_layout.h"

#include <algorithm>

FotoScreenState::FotoScreenState(QObject *parent) : ScreenState(parent) {}

void FotoScreenState::attach(AppContext *context)
{
    m_fotoModel = context->fotoModel();
    const DataModel *event = context->dataModel();
    m_background = event->startImageSaved()
                       ? QUrl::fromLocalFile(OrderLayout::settingsFile(
                             event->paths().value(Path::settings), OrderLayout::startPictureName))
                       : context->assetUrl(QStringLiteral("default_start.jpg"));
    emit backgroundChanged();
    if (const auto size = m_fotoModel->cameraSize(); size && size->height() > 0) {
        // A preview height of 535 gives 535 / 1070 = 0.5; 1080 would give about 1.01 and is capped
        // at 1.
        m_cameraScale = std::min(size->height() / scaleDivisor, largestCameraScale);
        emit cameraScaleChanged();
    }
    connect(m_fotoModel, &FotoModel::changed, this, &FotoScreenState::readPhotos);
    readPhotos();
}

void FotoScreenState::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    m_window = window;
    disconnect(m_firstFrame);
    // Queued: with a threaded render loop frameSwapped comes from the render thread.
    if (window && !m_cleared)
        m_firstFrame = connect(window, &QQuickWindow::frameSwapped, this,
                               &FotoScreenState::clearModelOnce, Qt::QueuedConnection);
    emit windowChanged();
}

void FotoScreenState::clearModelOnce()
{
    disconnect(m_firstFrame);
    // More frames may be queued before the first is handled; without m_cleared a late one would
    // wipe photos taken since.
    if (m_cleared || !m_fotoModel)
        return;
    m_cleared = true;
    m_fotoModel->clearModel();
    // clearModel tells no listener: the small frames show their numbers again from here.
    readPhotos();
}

void FotoScreenState::readPhotos()
{
    QList<QUrl> photos;
    for (const QString &path : m_fotoModel->imagePathList())
        photos << QUrl::fromLocalFile(path);
    if (photos == m_photos)
        return;
    m_photos = photos;
    emit photosChanged();
}
