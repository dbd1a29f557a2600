#pragma once

#include <QQmlApplicationEngine>
#include <QSize>
#include <QString>

class AppContext;
class QQuickItem;
class QQuickWindow;

// The kiosk's real root view over `context`, shown offscreen (1280 x 720 unless told), for the
// tests that follow a guest through the screens. The context must outlive it.
class RootView
{
public:
    explicit RootView(AppContext *context, QSize size = {1280, 720});

    QQuickWindow *window() const { return m_window; }
    // The page of `screen` once it is the top of the stack and its transition is over; nullptr
    // when that does not happen within a few seconds.
    QQuickItem *shownPage(const QString &screen) const;
    // The item `name` on the page of `screen` (a transition may briefly show two pages whose
    // items share names); nullptr when either is missing.
    QQuickItem *item(const QString &screen, const QString &name) const;
    // Clicks the middle of the item, as a guest's tap.
    void click(QQuickItem *item) const;

private:
    AppContext *m_context;
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
};
