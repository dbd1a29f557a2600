#pragma once

#include <QObject>
#include <QPointF>
#include <QtQmlIntegration>

// What ExitFullScreen.qml does with a long press that the toolkit recognised on its page: in the
// page's top-right corner it has the window turned into an ordinary one a moment later, anywhere
// else nothing. The change goes through the window manager of the engine's AppContext.
class ExitFullScreenGesture : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Milliseconds from the long press to the window change.
    Q_PROPERTY(int resizeDelay READ resizeDelay WRITE setResizeDelay NOTIFY resizeDelayChanged)

public:
    explicit ExitFullScreenGesture(QObject *parent = nullptr);

    int resizeDelay() const { return m_resizeDelay; }
    void setResizeDelay(int milliseconds);

    // A long press that started at `pressPosition`, relative to the top-left corner of a page
    // that is `pageWidth` wide.
    Q_INVOKABLE void handleLongPress(QPointF pressPosition, qreal pageWidth);

signals:
    void resizeDelayChanged();

private:
    int m_resizeDelay;
};
