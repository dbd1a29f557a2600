#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <cstring>
#include <optional>

// A live key's frame. Values read at opening stay as UTF-8 in the loaded file and are decoded
// on get; values put since are kept as text.
struct BoxSlot
{
    QByteArrayView loadedValue;
    std::optional<QString> putValue;
    qsizetype offset = 0;
    qsizetype length = 0; // 0 only in a slot that was just made
};

// The in-memory index of a box, by raw key (kind byte and key bytes). Opening a large box looks
// a key up once per frame, and a general-purpose hash table's per-lookup cost was most of the
// opening time: this one probes linearly through a small array of hashes that stays in the
// cache, and keeps keys and slots densely in a second array.
class BoxIndex
{
public:
    BoxIndex() { m_cells.resize(minimumCapacity); }

    qsizetype size() const { return m_entries.size(); }
    const BoxSlot *find(QByteArrayView rawKey) const
    {
        const qsizetype at = cellOf(rawKey, hashOf(rawKey));
        return m_cells[at].entry >= 0 ? &m_entries[m_cells[at].entry].slot : nullptr;
    }
    // The key's slot, made empty (length 0) if the key is new. A key that does not own its
    // bytes (QByteArray::fromRawData) must outlive the index.
    BoxSlot &slotFor(const QByteArray &rawKey);
    bool remove(QByteArrayView rawKey);

    template <typename Visit> void forEach(Visit visit)
    {
        for (Entry &entry : m_entries)
            visit(std::as_const(entry.key), entry.slot);
    }
    template <typename Visit> void forEach(Visit visit) const
    {
        for (const Entry &entry : m_entries)
            visit(entry.key, entry.slot);
    }

private:
    struct Cell
    {
        quint64 hash = 0;
        qsizetype entry = -1; // -1: free
    };
    struct Entry
    {
        QByteArray key;
        BoxSlot slot;
        qsizetype cell = 0;
    };
    static constexpr qsizetype minimumCapacity = 64;

    // Multiply and fold, eight bytes at a time: keys are short, and the file is the kiosk's own.
    static quint64 hashOf(QByteArrayView key)
    {
        const char *p = key.data();
        qsizetype left = key.size();
        quint64 hash = 0x9E3779B97F4A7C15ULL ^ quint64(left);
        for (; left >= 8; p += 8, left -= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            hash = (hash ^ word) * 0xFF51AFD7ED558CCDULL;
            hash ^= hash >> 32;
        }
        quint64 tail = 0;
        for (int shift = 0; left-- > 0; shift += 8)
            tail |= quint64(uchar(*p++)) << shift;
        // A full avalanche: the table is indexed by the low bits.
        hash ^= tail;
        hash = (hash ^ (hash >> 33)) * 0xFF51AFD7ED558CCDULL;
        hash = (hash ^ (hash >> 33)) * 0xC4CEB9FE1A85EC53ULL;
        return hash ^ (hash >> 33);
    }
    // The key's cell, or the free cell where it would go.
    qsizetype cellOf(QByteArrayView key, quint64 hash) const
    {
        const qsizetype mask = m_cells.size() - 1;
        for (qsizetype at = qsizetype(hash) & mask;; at = (at + 1) & mask) {
            const Cell &cell = m_cells[at];
            if (cell.entry < 0)
                return at;
            if (cell.hash == hash) {
                const QByteArray &stored = m_entries[cell.entry].key;
                if (stored.size() == key.size() &&
                    std::memcmp(stored.constData(), key.data(), size_t(key.size())) == 0)
                    return at;
            }
        }
    }
    void grow();

    QList<Cell> m_cells; // a power of two long, at most half full
    QList<Entry> m_entries;
};
