/*
 * Searches the item tree by recursion and brings up the root QML in a window, with nullptr for a
 * failed search or start.
 */
#include "quick_items.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

QQuickItem *findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &matches)
{
    if (matches(root))
        return root;
    // A branch is searched to its leaves before its next sibling, so a deep match in the first
    // child wins over the second child itself.
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, matches))
            return found;
    return nullptr;
}

QQuickItem *findItem(QQuickItem *root, const QString &objectName)
{
    return findItem(root,
                    [&objectName](QQuickItem *item) { return item->objectName() == objectName; });
}

QQuickWindow *showRootView(QQmlApplicationEngine &engine, QSize size)
{
    engine.load(QUrl(QStringLiteral("qrc:/Fennic/Main.qml")));
    // After a failed load there is no root object: value(0) gives nullptr and the cast passes it
    // on.
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return nullptr;
    window->resize(size);
    window->show();
    return QTest::qWaitForWindowExposed(window) ? window : nullptr;
}
