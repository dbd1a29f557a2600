#include "demo_seed.h"

#include "imaging/image_codec.h"
#include "platform/durable_file.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <optional>

namespace {

const QColor rose(0xEA, 0x89, 0x8F);
const QColor deepRose(0xC8, 0x67, 0x6D);
const QColor ribbon(0x5B, 0x2A, 0x86, 220);

std::optional<QImage> readPicture(const QString &asset, QString *error)
{
    QFile file(asset);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(asset, file.errorString());
        return std::nullopt;
    }
    const std::optional<DecodedImage> decoded = ImageCodec::decode(file.readAll());
    if (!decoded) {
        *error = QStringLiteral("%1 is not a picture").arg(asset);
        return std::nullopt;
    }
    return decoded->image.convertToFormat(QImage::Format_RGB32);
}

bool savePicture(const QImage &picture, const QString &target, QString *error)
{
    return replaceFile(target,
                       ImageCodec::encodeJpeg(picture.convertToFormat(QImage::Format_RGB888)),
                       false, error);
}

// Words stacked one per line, centred in `box`.
void drawStacked(QPainter &painter, const QRectF &box, const QStringList &words, int pixelSize,
                 const QColor &colour)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter, words.join(QLatin1Char('\n')));
}

// The demo event's start picture, drawn on the plain backdrop. Every result screen and the
// capture screen show it behind their panels, strip, preview and buttons, which take the middle
// of the screen and its bottom; so its words keep to the two side columns, above the buttons:
// the invitation on the left, the event's name on the right.
QImage demoStartPicture(const QImage &backdrop)
{
    QImage picture = backdrop.scaled(1920, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal column = 300, top = 150, bottom = 790;

    // Left: a card with a camera badge over "Touch to start".
    const QRectF invitation(20, top, column, bottom - top);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 170));
    painter.drawRoundedRect(invitation, 24, 24);
    const QPointF badge(invitation.center().x(), top + 150);
    painter.setBrush(rose);
    painter.drawRoundedRect(QRectF(badge.x() - 76, badge.y() - 44, 152, 100), 18, 18);
    painter.drawRoundedRect(QRectF(badge.x() - 28, badge.y() - 63, 56, 32), 9, 9);
    painter.setBrush(Qt::white);
    painter.drawEllipse(badge + QPointF(0, 6), 36, 36);
    painter.setBrush(deepRose);
    painter.drawEllipse(badge + QPointF(0, 6), 25, 25);
    drawStacked(painter, invitation.adjusted(0, 240, 0, -40),
                {QStringLiteral("Touch"), QStringLiteral("to"), QStringLiteral("start")}, 80,
                deepRose);

    // Right: the event on a card of its own colour, so a booked event is easy to tell from the
    // kiosk's fallback pictures.
    const QRectF event(1920 - 20 - column, top, column, bottom - top);
    painter.setBrush(ribbon);
    painter.drawRoundedRect(event, 24, 24);
    drawStacked(painter, event,
                {QStringLiteral("Demo"), QStringLiteral("event"), QStringLiteral("1234")}, 72,
                Qt::white);
    return picture;
}

// The square second frame with a banner naming the demo event.
QImage withBanner(QImage picture, const QString &banner)
{
    QPainter painter(&picture);
    const int height = std::max(40, picture.height() / 12);
    const QRect band(0, picture.height() - height * 2, picture.width(), height);
    painter.fillRect(band, ribbon);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(height * 6 / 10);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(band, Qt::AlignCenter, banner);
    return picture;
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
    enum class Look
    {
        start,
        plain,
        banner
    };
    struct Picture
    {
        QLatin1String asset, name, key;
        Look look;
    };
    // The strip frame keeps its look: its photo windows must stay where the kiosk puts photos.
    const Picture pictures[] = {
        {QLatin1String("background.jpg"), QLatin1String("demo-1234-start.jpg"),
         QLatin1String("url_image_start"), Look::start},
        {QLatin1String("default_strip.jpg"), QLatin1String("demo-1234-strip.jpg"),
         QLatin1String("url_image_strip"), Look::plain},
        {QLatin1String("default_inst.jpg"), QLatin1String("demo-1234-inst.jpg"),
         QLatin1String("url_image_inst"), Look::banner}};

    QJsonObject event{{QLatin1String("id"), QStringLiteral("demo-1234")},
                      {QLatin1String("collect_emails"), false},
                      {QLatin1String("gdpr_enabled"), true},
                      {QLatin1String("white_labeling"), false}};
    QString base = publicUrl.toString();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    for (const Picture &picture : pictures) {
        std::optional<QImage> image =
            readPicture(QDir(assetsFolder).filePath(picture.asset), error);
        if (!image)
            return false;
        if (picture.look == Look::start)
            image = demoStartPicture(*image);
        else if (picture.look == Look::banner)
            image = withBanner(*image, QStringLiteral("Demo event 1234"));
        if (!savePicture(*image, data.filePath(QStringLiteral("artwork/") + picture.name), error))
            return false;
        event.insert(picture.key, base + QStringLiteral("/artwork/") + picture.name);
    }
    return replaceFile(data.filePath(QStringLiteral("events/1234.json")),
                       QJsonDocument(event).toJson(), false, error);
}
