#include "test_files.h"

#include "imaging/image_codec.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <filesystem>

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList filesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

void ageFile(const QString &path, std::chrono::seconds age)
{
    const std::filesystem::path native(path.toStdU16String());
    std::error_code error;
    std::filesystem::last_write_time(native, std::filesystem::last_write_time(native) - age, error);
    QVERIFY2(!error, qPrintable(path));
}

QByteArray solidJpeg(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(color);
    return ImageCodec::encodeJpeg(image);
}
