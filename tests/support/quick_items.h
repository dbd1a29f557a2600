#pragma once

#include <QSize>
#include <QString>
#include <functional>

class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;

// Items made by a Repeater are not QObject children of the window: these walk the item tree,
// depth first from `root` itself, and return the first match or nullptr.
QQuickItem *findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &matches);
QQuickItem *findItem(QQuickItem *root, const QString &objectName);

// Loads the kiosk's root view into the engine, whose AppContext is attached, and shows it at
// `size`; nullptr when it does not load or is not exposed.
QQuickWindow *showRootView(QQmlApplicationEngine &engine, QSize size = {1280, 720});
