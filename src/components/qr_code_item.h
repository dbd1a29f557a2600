#pragma once

#include "imaging/qr_symbol.h"

#include <QMetaObject>
#include <QPointF>
#include <QQuickItem>
#include <QtQmlIntegration>

// A QR code of `text`, drawn in a square of side min(squareSize, width, height) centred in the
// item: a quiet margin of `quietMargin` inside the square, black square modules without gaps, a
// transparent ground. Every module is the same whole number of device pixels and starts on a
// device pixel, so the symbol stays sharp at any device pixel ratio; what the whole-pixel module
// size leaves of the square goes to the margin, split evenly. Nothing is drawn for an empty
// text, a text no symbol can hold, or a square too small for one device pixel per module.
// Screen readers call it "qr code".
class QrCodeItem : public QQuickItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(QrCode)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(qreal squareSize READ squareSize WRITE setSquareSize NOTIFY squareSizeChanged)
    // Modules per side of the encoded symbol; 0 when the text gives none.
    Q_PROPERTY(int moduleCount READ moduleCount NOTIFY moduleCountChanged)

public:
    static constexpr qreal quietMargin = 10;

    explicit QrCodeItem(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    qreal squareSize() const { return m_squareSize; }
    void setSquareSize(qreal squareSize);
    int moduleCount() const { return m_symbol.size; }

signals:
    void textChanged();
    void squareSizeChanged();
    void moduleCountChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;

private:
    // Where the modules go, in the item's coordinates: the first module's corner, on a device
    // pixel, and each module's side; a zero side when nothing can be drawn.
    struct Placement
    {
        QPointF origin;
        qreal moduleSide = 0;
        bool operator==(const Placement &) const = default;
    };
    Placement placement() const;
    void followFrames(QQuickWindow *window);
    void checkPlacement();

    QString m_text;
    qreal m_squareSize = 300;
    QrSymbol m_symbol;
    int m_symbolGeneration = 0; // counts new symbols, so the scene graph rebuilds its modules
    Placement m_placement;      // as last asked for
    QMetaObject::Connection m_frameConnection;
};
