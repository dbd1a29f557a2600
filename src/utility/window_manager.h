#pragma once

#include "utility/window_close.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWindow>
#include <functional>

// The window-manager adapter: the one place that reads and changes the kiosk window's geometry
// and intercepts its close requests, which it tells apart: plain ones, and deliberate ones that a
// program replacing or removing the kiosk announced. Sizes and positions are logical pixels.
class WindowManager : public QObject
{
    Q_OBJECT

public:
    using CloseHandler = std::function<bool(WindowClose)>; // true lets the window close

    explicit WindowManager(QObject *parent = nullptr);
    ~WindowManager() override = default;

    // A display must be present before any window can be made. False with `error` (when given)
    // set when there is none.
    [[nodiscard]] bool ensureInitialized(QString *error);
    void attach(QWindow *window);
    QWindow *window() const { return m_window; }

    // Virtual so that tests can record the window changes without a real window.
    virtual QRectF bounds() const;
    virtual void setPosition(const QPointF &topLeft);
    virtual void setSize(const QSizeF &size);
    void setCloseHandler(CloseHandler handler) { m_closeHandler = std::move(handler); }
    // A program that replaces or removes the kiosk (its installer) is about to close the window:
    // from now on its closes are deliberate. On Windows, platform/deliberate_close.h hears the
    // announcement and calls this.
    void announceDeliberateClose() { m_nextClose = WindowClose::Deliberate; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void leaveFullScreen();

    QPointer<QWindow> m_window;
    CloseHandler m_closeHandler;
    WindowClose m_nextClose = WindowClose::Plain;
};
