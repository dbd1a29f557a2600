/*
 * Fills a data folder with one demo event: it creates the folders, turns three stock pictures into
 * event pictures, and writes the settings that point at them. Each picture is decoded, given a
 * banner if it has one, and encoded again as JPEG. The settings are written last, so a run that
 * fails on a picture never reaches them. A failure ends the run at once and leaves what was
 * already written in place.
 */
#include "demo_seed.h"

#include "imaging/image_codec.h"
#include "platform/durable_file.h"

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
    // QPainter cannot draw on an indexed image, so the decoded picture is first brought to a
    // format it can paint on.
    QImage picture = decoded->image.convertToFormat(QImage::Format_RGB32);
    if (!banner.isEmpty()) {
        // The painter lives only in this block, so it is done with the picture before the encoding
        // below reads it.
        QPainter painter(&picture);
        // The band is a twelfth of the picture but at least 40 pixels high, and one band height
        // stays free below it. A picture 1080 high gets a band of 90 from y = 900 to 990, with 54
        // pixel text.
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
    // mkpath also succeeds for a folder that exists, so seeding the same data folder again works.
    const QDir data(dataFolder);
    if (!data.mkpath(QStringLiteral("events")) || !data.mkpath(QStringLiteral("artwork")) ||
        !data.mkpath(QStringLiteral("photos"))) {
        *error = QStringLiteral("cannot create the folders in %1").arg(dataFolder);
        return false;
    }
    struct Picture
    {
        // `key` is the settings field that receives the picture's address. An empty banner leaves
        // the picture unpainted.
        QLatin1String asset, name, key;
        QString banner;
    };
    // The strip frame keeps its look: its photo windows must stay where the kiosk puts photos.
    const Picture pictures[] = {
        {QLatin1String("default_start.jpg"), QLatin1String("demo-1234-start.jpg"),
         QLatin1String("url_image_start"), QStringLiteral("Demo event 1234")},
        {QLatin1String("default_strip.jpg"), QLatin1String("demo-1234-strip.jpg"),
         QLatin1String("url_image_strip"), QString()},
        {QLatin1String("default_inst.jpg"), QLatin1String("demo-1234-inst.jpg"),
         QLatin1String("url_image_inst"), QStringLiteral("Demo event 1234")}};

    QJsonObject event{{QLatin1String("id"), QStringLiteral("demo-1234")},
                      {QLatin1String("collect_emails"), false},
                      {QLatin1String("gdpr_enabled"), true},
                      {QLatin1String("white_labeling"), false}};
    // Without this a public address ending in "/" would give "//artwork/", which the artwork route
    // does not match.
    QString base = publicUrl.toString();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    for (const Picture &picture : pictures) {
        if (!makeEventPicture(QDir(assetsFolder).filePath(picture.asset),
                              data.filePath(QStringLiteral("artwork/") + picture.name),
                              picture.banner, error))
            return false;
        event.insert(picture.key, base + QStringLiteral("/artwork/") + picture.name);
    }
    // The orders route looks an event up by its file name, so booking 1234 reads this file; the
    // "id" inside, demo-1234, plays no part in that.
    return replaceFile(data.filePath(QStringLiteral("events/1234.json")),
                       QJsonDocument(event).toJson(), false, error);
}
