#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtEndian>

// One frame of a box's data file, all numbers little-endian:
//   u32 length L (the whole frame) | u8 key kind | key | u8 value type | u32 m | value | u32 CRC-32
// where a text key (kind 1) is u8 k + k bytes of UTF-8 and a number key (kind 0, only ever read)
// is a u32. A frame that ends right after its key is a deletion marker. The CRC (zlib's crc32)
// covers bytes 0 to L - 5.
namespace BoxFrame {

// A key as it stands in the file, kind byte included: two keys are the same exactly when these
// bytes are. Number keys and text keys therefore never collide.
QByteArray rawTextKey(const QString &key);
// The text of a raw text key, or a null string for a number key.
QString keyText(QByteArrayView rawKey);

// The frame of a text key and a text value.
QByteArray encode(const QString &key, const QString &value);
// Writes the frame into `buffer`, reusing its memory; returns the frame's length.
qsizetype encodeInto(QByteArray &buffer, const QString &key, const QString &value);

bool isValidUtf8(QByteArrayView bytes);

struct Entry
{
    QByteArrayView rawKey; // points into the parsed data
    QByteArrayView value;  // the value's UTF-8 bytes, in the parsed data
    bool isDeletion = false;
    qsizetype offset = 0;
    qsizetype length = 0;
};

struct Parsed
{
    qsizetype frameCount = 0;
    qsizetype validLength = 0;  // where parsing stopped: the end of the last whole frame
    QString error;              // a frame passed its checksum but cannot be read
    qsizetype errorOffset = -1; // that frame's offset
};

// The CRC of a frame's first `size` bytes, as stored in its last four.
bool checksumHolds(const char *frame, qsizetype size);
// The length of the frame at the front of `rest`, or 0 when no whole frame starts there.
inline qsizetype frameLength(QByteArrayView rest)
{
    if (rest.size() < 4)
        return 0;
    const quint32 length = qFromLittleEndian<quint32>(rest.data());
    return length >= 8 && length <= quint64(rest.size()) ? qsizetype(length) : 0;
}
// The length of the run of whole frames from offset 0 whose checksums hold: where parsing
// stops, looking at lengths and checksums only.
qsizetype checkedLength(QByteArrayView data);
// Reads the frame's key and value. Empty on success, else why the frame cannot be read.
QString readFrame(const char *frame, qsizetype length, Entry &entry);

// Parses frames from offset 0 until the data ends, a frame is cut short or a checksum fails,
// handing each whole frame to `visit` in file order. The entries point into `data`. Without
// `verifyChecksums` the caller has checked them already (checkedLength).
template <typename Visit>
Parsed parse(QByteArrayView data, Visit &&visit, bool verifyChecksums = true)
{
    Parsed result;
    qsizetype pos = 0;
    while (const qsizetype length = frameLength(data.sliced(pos))) {
        const char *frame = data.data() + pos;
        if (verifyChecksums && !checksumHolds(frame, length - 4))
            break;
        Entry entry{{}, {}, true, pos, length};
        if (QString why = readFrame(frame, length, entry); !why.isEmpty()) {
            result.error = QStringLiteral("frame at offset %1: %2").arg(pos).arg(why);
            result.errorOffset = pos;
            break;
        }
        visit(entry);
        ++result.frameCount;
        pos += length;
    }
    result.validLength = pos;
    return result;
}

// The same, collecting the frames.
Parsed parse(QByteArrayView data, QList<Entry> *frames);

} // namespace BoxFrame
