#pragma once

#include "screens/screen_state.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QUrl>
#include <QtQmlIntegration>

class FotoModel;

// The capture screen around the camera view: the background picture, the photos that fill the
// small frames as the camera returns their files, the scale of the camera view, and emptying the
// capture model once the screen has been drawn.
class FotoScreenState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl background READ background NOTIFY backgroundChanged)
    Q_PROPERTY(QList<QUrl> photos READ photos NOTIFY photosChanged)
    Q_PROPERTY(qreal cameraScale READ cameraScale NOTIFY cameraScaleChanged)
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    // The camera view is drawn at (preview height / scaleDivisor) of its layout size, never
    // larger: magnified, it would push its close control and message bar out of the large frame
    // and show only the middle of the square the photo keeps.
    static constexpr qreal scaleDivisor = 1070;
    static constexpr qreal largestCameraScale = 1;

    explicit FotoScreenState(QObject *parent = nullptr);

    // Looks up the shared objects once; the scale is fixed here for the screen's lifetime.
    void attach(AppContext *context) override;

    // The event's start picture when the booking saved one, else the default start picture.
    QUrl background() const { return m_background; }
    // The camera's photo files of the series so far, in capture order.
    QList<QUrl> photos() const { return m_photos; }
    // Without a preview size (no camera at booking) the view is drawn at its layout size.
    qreal cameraScale() const { return m_cameraScale; }

    QQuickWindow *window() const { return m_window; }
    // The window that shows the screen: its first drawn frame empties the capture model.
    void setWindow(QQuickWindow *window);

signals:
    void backgroundChanged();
    void photosChanged();
    void cameraScaleChanged();
    void windowChanged();

private:
    void clearModelOnce();
    void readPhotos();

    FotoModel *m_fotoModel = nullptr;
    QUrl m_background;
    QList<QUrl> m_photos;
    qreal m_cameraScale = 1;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_firstFrame;
    bool m_cleared = false;
};
