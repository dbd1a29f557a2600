#include "box_frame.h"

#include <QStringDecoder>
#include <QtEndian>
#include <zlib.h>

namespace {

constexpr uchar textKey = 1;
constexpr uchar numberKey = 0;
constexpr uchar textValue = 4;

quint32 crcOf(const char *data, qsizetype size)
{
    return quint32(crc32(0L, reinterpret_cast<const Bytef *>(data), uInt(size)));
}

std::optional<QString> decodeUtf8(const char *data, qsizetype size)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(data, size));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

qsizetype BoxFrame::encodeInto(QByteArray &buffer, const QString &key, const QString &value)
{
    const QByteArray keyBytes = key.toUtf8().left(255);
    const QByteArray valueBytes = value.toUtf8();
    const qsizetype length = 15 + keyBytes.size() + valueBytes.size();
    if (buffer.size() < length) {
        // Grows to the smallest power of two not below twice the bytes needed.
        qsizetype capacity = std::max<qsizetype>(4096, buffer.size());
        while (capacity < 2 * length)
            capacity *= 2;
        buffer.resize(capacity);
    }
    char *p = buffer.data();
    qToLittleEndian(quint32(length), p);
    p[4] = char(textKey);
    p[5] = char(keyBytes.size());
    std::memcpy(p + 6, keyBytes.constData(), size_t(keyBytes.size()));
    char *v = p + 6 + keyBytes.size();
    v[0] = char(textValue);
    qToLittleEndian(quint32(valueBytes.size()), v + 1);
    std::memcpy(v + 5, valueBytes.constData(), size_t(valueBytes.size()));
    qToLittleEndian(crcOf(p, length - 4), p + length - 4);
    return length;
}

QByteArray BoxFrame::encode(const QString &key, const QString &value)
{
    QByteArray buffer;
    return buffer.left(encodeInto(buffer, key, value));
}

BoxFrame::Parsed BoxFrame::parse(const QByteArray &data)
{
    Parsed result;
    const char *base = data.constData();
    const qsizetype size = data.size();
    qsizetype pos = 0;
    while (size - pos >= 4) {
        const quint32 length = qFromLittleEndian<quint32>(base + pos);
        if (length < 8 || quint64(length) - 4 > quint64(size - pos - 4))
            break;
        const char *frame = base + pos;
        const qsizetype end = qsizetype(length) - 4; // start of the checksum
        if (qFromLittleEndian<quint32>(frame + end) != crcOf(frame, end))
            break;

        auto corrupt = [&](const QString &why) {
            result.error = QStringLiteral("frame at offset %1: %2").arg(pos).arg(why);
            return result;
        };
        Entry entry{{}, std::nullopt, pos, qsizetype(length)};
        qsizetype at = 5;
        const uchar kind = uchar(frame[4]);
        if (kind == numberKey) {
            if (at + 4 > end)
                return corrupt(QStringLiteral("number key cut short"));
            entry.key = {true, qFromLittleEndian<quint32>(frame + at), {}};
            at += 4;
        } else if (kind == textKey) {
            if (at + 1 > end || at + 1 + uchar(frame[at]) > end)
                return corrupt(QStringLiteral("text key cut short"));
            const int keyLength = uchar(frame[at]);
            const std::optional<QString> key = decodeUtf8(frame + at + 1, keyLength);
            if (!key)
                return corrupt(QStringLiteral("key is not valid UTF-8"));
            entry.key = BoxKey::fromText(*key);
            at += 1 + keyLength;
        } else {
            return corrupt(QStringLiteral("unknown key kind %1").arg(kind));
        }

        if (at < end) { // not a deletion marker
            const uchar type = uchar(frame[at]);
            if (type != textValue)
                return corrupt(QStringLiteral("unknown value type %1").arg(type));
            if (at + 5 > end)
                return corrupt(QStringLiteral("value length cut short"));
            const quint32 valueLength = qFromLittleEndian<quint32>(frame + at + 1);
            if (quint64(at) + 5 + valueLength > quint64(end))
                return corrupt(QStringLiteral("value cut short"));
            entry.value = decodeUtf8(frame + at + 5, qsizetype(valueLength));
            if (!entry.value)
                return corrupt(QStringLiteral("value is not valid UTF-8"));
        }
        result.frames.append(entry);
        pos += length;
    }
    result.validLength = pos;
    return result;
}
