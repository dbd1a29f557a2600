/*
 * Builds catalogs from the inside out: messages become records of tagged fields, the records get a
 * sorted hash table and, if asked for, a table of contexts, and each part becomes a block that is
 * finally joined behind the magic. The blocks are plain values until then, so a test can drop,
 * reorder or spoil one before joining them. Numbers are written big-endian throughout.
 */
#include "qm_bytes.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <utility>

namespace QmBytes {

namespace {

// The fields of a message record.
enum Field : char
{
    endField = 1,
    translationField = 3,
    sourceTextField = 6,
    contextField = 7,
    commentField = 8,
};

// The hash QTranslator looks texts and contexts up by (an ELF hash, never 0).
quint32 elfHash(const QByteArray &text)
{
    quint32 hash = 0;
    for (const char c : text) {
        hash = (hash << 4) + quint8(c);
        // The top four bits are folded back in and cleared, so the next shift pushes nothing out
        // of the 32 bits.
        if (const quint32 high = hash & 0xf0000000; high != 0) {
            hash ^= high >> 24;
            hash &= ~high;
        }
    }
    return hash == 0 ? 1 : hash;
}

// An empty field still has its tag and four zero bytes of length.
QByteArray field(char tag, const QByteArray &bytes)
{
    return tag + bigEndian32(quint32(bytes.size())) + bytes;
}

QByteArray utf16BigEndian(const QString &text)
{
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    qToBigEndian<char16_t>(text.utf16(), text.size(), bytes.data());
    return bytes;
}

} // namespace

QByteArray bigEndian16(quint16 value)
{
    QByteArray bytes(2, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray catalog(const QList<Block> &blocks)
{
    QByteArray bytes = QByteArray::fromHex("3cb86418caef9c95cd211cbf60a1bddd");
    for (const Block &block : blocks)
        bytes += char(block.tag) + bigEndian32(quint32(block.bytes.size())) + block.bytes;
    return bytes;
}

QList<Block> messageBlocks(const QList<Message> &messages, int contextBuckets)
{
    // Each record: its translation, an empty comment, its source text and context, the end.
    QByteArray records;
    QList<std::pair<quint32, quint32>> index; // (hash of source text and comment, offset)
    for (const Message &message : messages) {
        // Taken before the record is appended, so the offset is that of its first byte. The
        // comment is empty, so the source text alone gives the hash.
        index.append({elfHash(message.source), quint32(records.size())});
        records += field(translationField, utf16BigEndian(message.translation)) +
                   field(commentField, {}) + field(sourceTextField, message.source) +
                   field(contextField, message.context) + char(endField);
    }
    // QTranslator finds a hash by binary search, so the table must be in ascending order; equal
    // hashes follow their offsets.
    std::sort(index.begin(), index.end());
    QByteArray hashTable;
    for (const auto &[hash, offset] : index)
        hashTable += bigEndian32(hash) + bigEndian32(offset);
    QList<Block> blocks{{Tag::hashes, hashTable}, {Tag::messages, records}};
    if (contextBuckets <= 0)
        return blocks;

    // The buckets, then the lists of names they point at (in 16-bit units; 0 is no list).
    QList<QList<QByteArray>> lists(contextBuckets);
    for (const Message &message : messages) {
        QList<QByteArray> &list = lists[elfHash(message.context) % quint32(contextBuckets)];
        // Messages sharing a context name it once in its bucket.
        if (!list.contains(message.context))
            list.append(message.context);
    }
    QByteArray buckets = bigEndian16(quint16(contextBuckets));
    // Two bytes of padding keep offset 0 free to mean "no list": the first list starts at offset
    // 1.
    QByteArray names(2, '\0');
    for (const QList<QByteArray> &list : std::as_const(lists)) {
        if (list.isEmpty()) {
            buckets += bigEndian16(0);
            continue;
        }
        // Offsets count pairs of bytes from the end of the buckets, so a list must start at an
        // even position.
        if (names.size() % 2 != 0)
            names += '\0';
        buckets += bigEndian16(quint16(names.size() / 2));
        // Each name follows its length in one byte, so it can have at most 255 bytes. A zero
        // length ends the list: "Main" alone gives 04, its four letters, 00.
        for (const QByteArray &name : list)
            names += char(name.size()) + name;
        names += '\0';
    }
    blocks.append({Tag::contexts, buckets + names});
    return blocks;
}

Block dependenciesOn(const QStringList &paths)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // No count is written; the block's length alone tells where the paths end.
    for (const QString &path : paths)
        stream << path;
    return {Tag::dependencies, bytes};
}

} // namespace QmBytes
