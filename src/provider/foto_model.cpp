/*
 * Appends to, copies out and resets lists that all instances share, so a photo added through one
 * FotoModel shows in another, while only the instance called emits changed.
 */
#include "foto_model.h"

namespace {

// The series' lists live at module level, shared by every FotoModel of the process.
struct SeriesLists
{
    QStringList imagePaths;
    QByteArrayList imageBytes;
};

SeriesLists &seriesLists()
{
    static SeriesLists lists;
    return lists;
}

} // namespace

FotoModel::FotoModel(QObject *parent) : QObject(parent) {}

QStringList FotoModel::imagePathList() const
{
    return seriesLists().imagePaths;
}

QByteArrayList FotoModel::imageBytesList() const
{
    return seriesLists().imageBytes;
}

void FotoModel::addImagePath(const QString &path)
{
    seriesLists().imagePaths.append(path);
    emit changed();
}

void FotoModel::addImage(const QByteArray &bytes)
{
    seriesLists().imageBytes.append(bytes);
    emit changed();
}

void FotoModel::clearModel()
{
    seriesLists() = SeriesLists{};
}

void FotoModel::setCameraSize(const QSizeF &size)
{
    // An unset size equals no given size, so the first call stores and announces even an empty
    // QSizeF.
    if (m_cameraSize == size)
        return;
    m_cameraSize = size;
    emit cameraSizeChanged();
}
