#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Compiled Qt catalogs (.qm) made byte by byte, laid out as lrelease lays them out, for the tests
// that hand the kiosk catalogs of their own: well formed, or with one part spoilt.
namespace QmBytes {

// The tags of a catalog's blocks.
enum Tag : quint8
{
    contexts = 0x2f,
    hashes = 0x42,
    messages = 0x69,
    numerusRules = 0x88,
    dependencies = 0x96,
    language = 0xa7,
};

struct Block
{
    quint8 tag;
    QByteArray bytes;
};

struct Message
{
    QByteArray context;
    QByteArray source;
    QString translation;
};

// The catalog: the magic, then each block as its tag, its length (32 bits, big-endian) and its
// bytes.
QByteArray catalog(const QList<Block> &blocks);

// The hash table and the messages block that give each message its translation, and with
// `contextBuckets` above 0 a contexts table of that many buckets.
QList<Block> messageBlocks(const QList<Message> &messages, int contextBuckets = 0);

// A dependency block naming `paths`, each as QDataStream writes a string.
Block dependenciesOn(const QStringList &paths);

QByteArray bigEndian16(quint16 value);
QByteArray bigEndian32(quint32 value);

} // namespace QmBytes
