/*
 * Loads the root view over a given context, then finds pages and items by object name in the live
 * item tree and clicks them through the window.
 */
#include "root_view.h"

#include "app/app_context.h"
#include "quick_items.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

RootView::RootView(AppContext *context, QSize size) : m_context(context)
{
    // Attached before the load, so the QML finds the context when its first bindings run.
    context->attachTo(&m_engine);
    m_window = showRootView(m_engine, size);
    if (!m_window)
        qFatal("the root view is not shown");
}

QQuickItem *RootView::shownPage(const QString &screen) const
{
    QQuickItem *stack = findItem(m_window->contentItem(), QStringLiteral("routeStack"));
    // Read again at each check, because the stack's current item changes during navigation.
    auto current = [stack] { return stack->property("currentItem").value<QQuickItem *>(); };
    // Generous: the sanitizer build loads QML slowly.
    const bool shown = QTest::qWaitFor(
        [&] {
            return m_context->navigator()->top() == screen && !stack->property("busy").toBool() &&
                   current() && current()->objectName() == screen;
        },
        15000);
    return shown ? current() : nullptr;
}

QQuickItem *RootView::item(const QString &screen, const QString &name) const
{
    QQuickItem *page = findItem(m_window->contentItem(), screen);
    return page ? findItem(page, name) : nullptr;
}

void RootView::click(QQuickItem *item) const
{
    // The centre is mapped from item to window coordinates: an unscaled 200 x 80 item at (100, 50)
    // is clicked at (200, 90).
    QTest::mouseClick(m_window, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width(), item->height()) / 2).toPoint());
}
