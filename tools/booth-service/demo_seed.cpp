#include "demo_seed.h"

#include "platform/durable_file.h"
#include "platform/image_codec.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

namespace {

// The default picture with a banner naming the demo event, so a booked event is easy to tell
// from the kiosk's fallback pictures.
bool makeEventPicture(const QString &asset, const QString &target, const QString &banner,
                      QString *error)
{
    QFile file(asset);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(asset, file.errorString());
        return false;
    }
    const std::optional<DecodedImage> decoded = ImageCodec::decode(file.readAll());
    if (!decoded) {
        *error = QStringLiteral("%1 is not a picture").arg(asset);
        return false;
    }
    QImage picture = decoded->image.convertToFormat(QImage::Format_RGB32);
    if (!banner.isEmpty()) {
        QPainter painter(&picture);
        const int height = std::max(40, picture.height() / 12);
        const QRect band(0, picture.height() - height * 2, picture.width(), height);
        painter.fillRect(band, QColor(0x5B, 0x2A, 0x86, 220));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(height * 6 / 10);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(band, Qt::AlignCenter, banner);
    }
    return replaceFile(target,
                       ImageCodec::encodeJpeg(picture.convertToFormat(QImage::Format_RGB888)),
                       false, error);
}

} // namespace

bool seedDemoEvent(const QString &dataFolder, const QString &assetsFolder, const QUrl &publicUrl,
                   QString *error)
{
    const QDir data(dataFolder);
    if (!data.mkpath(QStringLiteral("events")) || !data.mkpath(QStringLiteral("artwork")) ||
        !data.mkpath(QStringLiteral("photos"))) {
        *error = QStringLiteral("cannot create the folders in %1").arg(dataFolder);
        return false;
    }
    struct Picture
    {
        const char *asset, *name, *key;
        QString banner;
    };
    // The strip frame keeps its look: its photo windows must stay where the kiosk puts photos.
    const Picture pictures[] = {
        {"default_start.jpg", "demo-1234-start.jpg", "url_image_start",
         QStringLiteral("Demo event 1234")},
        {"default_strip.jpg", "demo-1234-strip.jpg", "url_image_strip", QString()},
        {"default_inst.jpg", "demo-1234-inst.jpg", "url_image_inst",
         QStringLiteral("Demo event 1234")}};

    QJsonObject event{{"id", "demo-1234"},
                      {"collect_emails", false},
                      {"gdpr_enabled", true},
                      {"white_labeling", false}};
    QString base = publicUrl.toString();
    while (base.endsWith('/'))
        base.chop(1);
    for (const Picture &picture : pictures) {
        if (!makeEventPicture(QDir(assetsFolder).filePath(picture.asset),
                              data.filePath(QStringLiteral("artwork/") + picture.name),
                              picture.banner, error))
            return false;
        event.insert(picture.key, base + QStringLiteral("/artwork/") + picture.name);
    }
    return replaceFile(data.filePath(QStringLiteral("events/1234.json")),
                       QJsonDocument(event).toJson(), false, error);
}
