#include "qr_code_item.h"

#include <QAccessible>
#include <QLineF>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QSGRectangleNode>
#include <QSGTransformNode>
#include <cmath>
#include <vector>

namespace {

// The drawn modules, under a transform that moves them to their place: moving the symbol (the
// item or one of its ancestors moved) changes only the transform.
class QrModulesNode : public QSGTransformNode
{
public:
    int symbolGeneration = -1;
    qreal moduleSide = 0;
};

struct ModuleRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The dark modules as few rectangles: runs of dark modules in a row, each grown downwards while
// the rows below have the same run.
std::vector<ModuleRect> darkRectangles(const QrSymbol &symbol)
{
    std::vector<ModuleRect> done;
    std::vector<ModuleRect> open;
    for (int y = 0; y < symbol.size; ++y) {
        std::vector<ModuleRect> next;
        for (int x = 0; x < symbol.size;) {
            if (!symbol.isDark(x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < symbol.size && symbol.isDark(end, y))
                ++end;
            ModuleRect run{x, y, end - x, 1};
            for (auto it = open.begin(); it != open.end(); ++it) {
                if (it->x == run.x && it->width == run.width) {
                    run = *it;
                    ++run.height;
                    open.erase(it);
                    break;
                }
            }
            next.push_back(run);
            x = end;
        }
        done.insert(done.end(), open.begin(), open.end());
        open = std::move(next);
    }
    done.insert(done.end(), open.begin(), open.end());
    return done;
}

} // namespace

QrCodeItem::QrCodeItem(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void QrCodeItem::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    const int oldCount = m_symbol.size;
    m_symbol = encodeQrSymbol(m_text);
    ++m_symbolGeneration;
    m_placement = placement();
    update();
    emit textChanged();
    if (m_symbol.size != oldCount)
        emit moduleCountChanged();
}

void QrCodeItem::setSquareSize(qreal squareSize)
{
    if (squareSize == m_squareSize)
        return;
    m_squareSize = squareSize;
    m_placement = placement();
    update();
    emit squareSizeChanged();
}

void QrCodeItem::componentComplete()
{
    QQuickItem::componentComplete();
    // The accessible name lives in the Accessible attached object of Qt Quick, which is reached
    // through the imports of the QML document that made this item. A name that document gave
    // the item stays.
    const QQmlProperty name(this, QStringLiteral("Accessible.name"), qmlContext(this));
    if (name.read().toString().isEmpty())
        name.write(QStringLiteral("qr code"));
    const QQmlProperty role(this, QStringLiteral("Accessible.role"), qmlContext(this));
    role.write(QAccessible::Graphic);
}

void QrCodeItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    m_placement = placement();
    update();
}

void QrCodeItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange)
        followFrames(value.window);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) {
        m_placement = placement();
        update();
    }
}

// An ancestor that moves does not tell this item: before each frame, check that the modules
// still start on a device pixel.
void QrCodeItem::followFrames(QQuickWindow *window)
{
    disconnect(m_frameConnection);
    if (window)
        m_frameConnection =
            connect(window, &QQuickWindow::afterAnimating, this, &QrCodeItem::checkPlacement);
}

void QrCodeItem::checkPlacement()
{
    const Placement now = placement();
    if (now == m_placement)
        return;
    m_placement = now;
    update();
}

QrCodeItem::Placement QrCodeItem::placement() const
{
    const int modules = m_symbol.size;
    const qreal side = std::min({m_squareSize, width(), height()});
    if (modules == 0 || !(side > 2 * quietMargin))
        return {};
    const QQuickWindow *window = this->window();
    const qreal devicePixelRatio = window ? window->effectiveDevicePixelRatio() : 1.0;
    // An ancestor's scale (a layout shrunk to fit a small window) changes how many device
    // pixels one unit of this item covers.
    const qreal sceneScale = QLineF(mapToScene(QPointF(0, 0)), mapToScene(QPointF(1, 0))).length();
    const qreal ratio = devicePixelRatio * (sceneScale > 0 ? sceneScale : 1.0);
    const qreal modulePixels = std::floor((side - 2 * quietMargin) * ratio / modules);
    if (!(modulePixels >= 1))
        return {};
    const qreal symbolSide = modulePixels * modules / ratio;
    // The square is centred in the item and the symbol in the square: the symbol is centred in
    // the item. Its corner is moved to the nearest device pixel of the window.
    const QPointF centred((width() - symbolSide) / 2, (height() - symbolSide) / 2);
    const QPointF inScene = mapToScene(centred);
    const QPointF snapped(std::round(inScene.x() * devicePixelRatio) / devicePixelRatio,
                          std::round(inScene.y() * devicePixelRatio) / devicePixelRatio);
    return {mapFromScene(snapped), modulePixels / ratio};
}

QSGNode *QrCodeItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<QrModulesNode *>(oldNode);
    const Placement place = placement();
    if (place.moduleSide == 0 || !window()) {
        delete node;
        return nullptr;
    }
    if (!node)
        node = new QrModulesNode;
    QMatrix4x4 move;
    move.translate(float(place.origin.x()), float(place.origin.y()));
    node->setMatrix(move);
    if (node->symbolGeneration == m_symbolGeneration && node->moduleSide == place.moduleSide)
        return node;

    // Rectangle nodes rather than one custom geometry node: the software renderer draws only
    // the scene graph's own node kinds.
    while (QSGNode *child = node->firstChild())
        delete child;
    const qreal side = place.moduleSide;
    for (const ModuleRect &rect : darkRectangles(m_symbol)) {
        QSGRectangleNode *dark = window()->createRectangleNode();
        dark->setRect(QRectF(rect.x * side, rect.y * side, rect.width * side, rect.height * side));
        dark->setColor(Qt::black);
        node->appendChildNode(dark);
    }
    node->symbolGeneration = m_symbolGeneration;
    node->moduleSide = side;
    return node;
}
