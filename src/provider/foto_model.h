#pragma once

#include <QByteArrayList>
#include <QObject>
#include <QSizeF>
#include <QStringList>
#include <optional>

// The photos of the current capture series. The two lists are process-wide; the camera's
// preview size belongs to the instance. Lists are returned by value: a copy taken before
// clearModel keeps its old contents.
class FotoModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList imagePathList READ imagePathList NOTIFY changed)
    Q_PROPERTY(int imageCount READ imageCount NOTIFY changed)
    Q_PROPERTY(bool hasCameraSize READ hasCameraSize NOTIFY cameraSizeChanged)
    Q_PROPERTY(QSizeF cameraSize READ cameraSizeOrEmpty NOTIFY cameraSizeChanged)

public:
    explicit FotoModel(QObject *parent = nullptr);

    QStringList imagePathList() const;
    QByteArrayList imageBytesList() const;
    int imageCount() const { return int(imageBytesList().size()); }

    void addImagePath(const QString &path);
    void addImage(const QByteArray &bytes);
    // Starts a new series: both lists are replaced by empty ones, without a notification.
    void clearModel();

    std::optional<QSizeF> cameraSize() const { return m_cameraSize; }
    void setCameraSize(const QSizeF &size);
    bool hasCameraSize() const { return m_cameraSize.has_value(); }
    QSizeF cameraSizeOrEmpty() const { return m_cameraSize.value_or(QSizeF()); }

signals:
    void changed();
    void cameraSizeChanged();

private:
    std::optional<QSizeF> m_cameraSize;
};
