#pragma once

#include <QString>
#include <functional>

class QQuickItem;

// Items made by a Repeater are not QObject children of the window: these walk the item tree,
// depth first from `root` itself, and return the first match or nullptr.
QQuickItem *findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &matches);
QQuickItem *findItem(QQuickItem *root, const QString &objectName);
