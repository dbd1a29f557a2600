/*
 * Turns keys and values into checksummed frames and reads them back. Writing goes through
 * encodeInto, which lays a whole frame into a caller's buffer and seals it with the CRC; encode is
 * the one-off form. Reading walks the data frame by frame: length, then checksum, then readFrame,
 * which checks every bound and the UTF-8 before filling an entry. Entries are views, so the parsed
 * data must outlive them. checkedLength does the checksum walk alone, for callers that then parse
 * without verifying.
 */
#include "box_frame.h"

#include "platform/crc32.h"

#include <QtEndian>
#include <cstring>

namespace {

constexpr char textKey = 1;
constexpr char numberKey = 0;
constexpr char textValue = 4;

quint32 crcOf(const char *data, qsizetype size)
{
    return crc32Ieee(QByteArrayView(data, size));
}

} // namespace

namespace {

// ORs all bytes together and tests the top bits once at the end, which spares a branch per byte.
// Empty input counts as ASCII.
bool isAscii(const uchar *p, qsizetype size)
{
    quint64 seen = 0;
    for (; size >= 8; p += 8, size -= 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        seen |= word;
    }
    while (size-- > 0)
        seen |= *p++;
    return !(seen & 0x8080808080808080ULL);
}

} // namespace

bool BoxFrame::isValidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const auto *end = p + bytes.size();
    if (isAscii(p, bytes.size())) // nearly every key and value
        return true;
    while (p < end) {
        // Sixteen ASCII bytes at a time.
        if (end - p >= 16) {
            quint64 first, second;
            std::memcpy(&first, p, 8);
            std::memcpy(&second, p + 8, 8);
            if (!((first | second) & 0x8080808080808080ULL)) {
                p += 16;
                continue;
            }
        }
        const uchar lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int more;
        uint codePoint, minimum;
        if ((lead & 0xE0) == 0xC0) {
            // `minimum` is the smallest code point that needs this many bytes. The pair C0 80
            // decodes to 0, below 0x80, and is refused as overlong.
            more = 1, codePoint = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2, codePoint = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            more = 3, codePoint = lead & 0x07, minimum = 0x10000;
        } else {
            return false;
        }
        // `end - p` counts the lead byte too, so a two-byte lead standing last (1 <= 1) is cut
        // short; this keeps p[i] inside the data.
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            codePoint = codePoint << 6 | (p[i] & 0x3F);
        }
        // No overlong forms, no surrogates, nothing past U+10FFFF.
        if (codePoint < minimum || (codePoint >= 0xD800 && codePoint <= 0xDFFF) ||
            codePoint > 0x10FFFF)
            return false;
        p += more + 1;
    }
    return true;
}

QByteArray BoxFrame::rawTextKey(const QString &key)
{
    // The length has to fit one byte. encodeInto makes the same cut, so these bytes equal the key
    // bytes in the written frame.
    const QByteArray utf8 = key.toUtf8().left(255);
    return QByteArray(1, textKey) + char(utf8.size()) + utf8;
}

QString BoxFrame::keyText(QByteArrayView rawKey)
{
    if (rawKey.size() < 2 || rawKey[0] != textKey)
        return QString();
    return QString::fromUtf8(rawKey.sliced(2));
}

qsizetype BoxFrame::encodeInto(QByteArray &buffer, const QString &key, const QString &value)
{
    const QByteArray keyBytes = key.toUtf8().left(255);
    const QByteArray valueBytes = value.toUtf8();
    // 15 is the fixed part: length 4, key kind 1, key length 1, value type 1, value length 4,
    // checksum 4. Key "ab" with value "xyz" makes 20 bytes.
    const qsizetype length = 15 + keyBytes.size() + valueBytes.size();
    if (buffer.size() < length) {
        // Grows to the smallest power of two not below twice the bytes needed.
        qsizetype capacity = std::max<qsizetype>(4096, buffer.size());
        // A 3000-byte frame in an empty buffer gets 8192 bytes. The buffer stays larger than the
        // frame, so only the returned length tells where the frame ends.
        while (capacity < 2 * length)
            capacity *= 2;
        buffer.resize(capacity);
    }
    char *p = buffer.data();
    qToLittleEndian(quint32(length), p);
    p[4] = textKey;
    p[5] = char(keyBytes.size());
    std::memcpy(p + 6, keyBytes.constData(), size_t(keyBytes.size()));
    char *v = p + 6 + keyBytes.size();
    v[0] = textValue;
    qToLittleEndian(quint32(valueBytes.size()), v + 1);
    std::memcpy(v + 5, valueBytes.constData(), size_t(valueBytes.size()));
    // Comes last because the checksum covers everything written above, the length field included.
    qToLittleEndian(crcOf(p, length - 4), p + length - 4);
    return length;
}

QByteArray BoxFrame::encode(const QString &key, const QString &value)
{
    QByteArray buffer;
    return buffer.left(encodeInto(buffer, key, value));
}

BoxFrame::Parsed BoxFrame::parse(QByteArrayView data, QList<Entry> *frames)
{
    return parse(data, [frames](const Entry &entry) { frames->append(entry); });
}

bool BoxFrame::checksumHolds(const char *frame, qsizetype size)
{
    return qFromLittleEndian<quint32>(frame + size) == crcOf(frame, size);
}

qsizetype BoxFrame::checkedLength(QByteArrayView data)
{
    qsizetype pos = 0;
    while (const qsizetype length = frameLength(data.sliced(pos))) {
        if (!checksumHolds(data.data() + pos, length - 4))
            break;
        pos += length;
    }
    return pos;
}

QString BoxFrame::readFrame(const char *frame, qsizetype length, Entry &entry)
{
    // frameLength admits nothing under 8 bytes, so reading frame[4] stays inside the frame even
    // when no key fits before the checksum.
    const qsizetype end = length - 4; // start of the checksum
    qsizetype at = 5;
    if (frame[4] == numberKey) {
        at += 4;
        if (at > end)
            return QStringLiteral("number key cut short");
    } else if (frame[4] == textKey) {
        if (at + 1 > end || at + 1 + uchar(frame[at]) > end)
            return QStringLiteral("text key cut short");
        const int keyLength = uchar(frame[at]);
        if (!isValidUtf8(QByteArrayView(frame + at + 1, keyLength)))
            return QStringLiteral("key is not valid UTF-8");
        at += 1 + keyLength;
    } else {
        return QStringLiteral("unknown key kind %1").arg(uchar(frame[4]));
    }
    // Spans kind byte, length byte and key, the same layout as rawTextKey, so the two can be
    // compared byte for byte.
    entry.rawKey = QByteArrayView(frame + 4, at - 4);
    // Success without touching isDeletion, which parse() presets to true.
    if (at == end) // a deletion marker
        return {};

    if (frame[at] != textValue)
        return QStringLiteral("unknown value type %1").arg(uchar(frame[at]));
    if (at + 5 > end)
        return QStringLiteral("value length cut short");
    const quint32 valueLength = qFromLittleEndian<quint32>(frame + at + 1);
    // Summed in 64 bits, so a huge stored length cannot wrap round and pass. For "ab" and "xyz", 8
    // + 5 + 3 is 16, exactly `end`.
    if (quint64(at) + 5 + valueLength > quint64(end))
        return QStringLiteral("value cut short");
    entry.value = QByteArrayView(frame + at + 5, qsizetype(valueLength));
    if (!isValidUtf8(entry.value))
        return QStringLiteral("value is not valid UTF-8");
    entry.isDeletion = false;
    return {};
}
