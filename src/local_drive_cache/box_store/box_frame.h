#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

// A box's key: text (kind 1, what the kiosk writes) or an unsigned 32-bit number (kind 0, only
// ever read).
struct BoxKey
{
    bool isNumber = false;
    quint32 number = 0;
    QString text;

    static BoxKey fromText(const QString &text) { return {false, 0, text}; }
    bool operator==(const BoxKey &other) const = default;
};

inline size_t qHash(const BoxKey &key, size_t seed = 0)
{
    return key.isNumber ? qHash(key.number, seed) : qHash(key.text, seed ^ 1);
}

// One frame of a box's data file, all numbers little-endian:
//   u32 length L (the whole frame) | u8 key kind | key | u8 value type | u32 m | value | u32 CRC-32
// where a text key is u8 k + k bytes of UTF-8 and a number key is u32. A frame that ends right
// after its key is a deletion marker. The CRC (zlib's crc32) covers bytes 0 to L - 5.
namespace BoxFrame {

// The frame of a text key and a text value.
QByteArray encode(const QString &key, const QString &value);
// Writes the frame into `buffer`, reusing its memory; returns the frame's length.
qsizetype encodeInto(QByteArray &buffer, const QString &key, const QString &value);

struct Entry
{
    BoxKey key;
    std::optional<QString> value; // nothing: a deletion marker
    qsizetype offset = 0;
    qsizetype length = 0;
};

struct Parsed
{
    QList<Entry> frames;       // every whole frame, in file order
    qsizetype validLength = 0; // where parsing stopped: the end of the last whole frame
    QString error;             // a frame passed its checksum but cannot be read
};

// Parses frames from offset 0 until the data ends, a frame is cut short or a checksum fails.
Parsed parse(const QByteArray &data);

} // namespace BoxFrame
