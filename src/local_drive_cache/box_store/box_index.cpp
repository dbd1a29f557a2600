#include "box_index.h"

BoxSlot &BoxIndex::slotFor(const QByteArray &rawKey)
{
    const quint64 hash = hashOf(rawKey);
    qsizetype at = cellOf(rawKey, hash);
    if (m_cells[at].entry >= 0)
        return m_entries[m_cells[at].entry].slot;
    if (2 * (size() + 1) > m_cells.size()) {
        grow();
        at = cellOf(rawKey, hash);
    }
    m_cells[at] = {hash, m_entries.size()};
    m_entries.append({rawKey, {}, at});
    return m_entries.last().slot;
}

bool BoxIndex::remove(QByteArrayView rawKey)
{
    const qsizetype mask = m_cells.size() - 1;
    qsizetype hole = cellOf(rawKey, hashOf(rawKey));
    const qsizetype removed = m_cells[hole].entry;
    if (removed < 0)
        return false;

    // The last entry takes the removed one's place, so entries stay dense.
    if (removed != m_entries.size() - 1) {
        m_entries[removed] = std::move(m_entries.last());
        m_cells[m_entries[removed].cell].entry = removed;
    }
    m_entries.removeLast();

    // Backward-shift deletion: later cells of the run move up, so no tombstones are needed.
    for (qsizetype next = (hole + 1) & mask; m_cells[next].entry >= 0; next = (next + 1) & mask) {
        const qsizetype home = qsizetype(m_cells[next].hash) & mask;
        // The cell may fill the hole unless its home lies cyclically within (hole, next].
        const bool homeAfterHole =
            hole < next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (!homeAfterHole) {
            m_cells[hole] = m_cells[next];
            m_entries[m_cells[hole].entry].cell = hole;
            hole = next;
        }
    }
    m_cells[hole] = Cell{};
    return true;
}

void BoxIndex::grow()
{
    m_cells = QList<Cell>(m_cells.size() * 2);
    const qsizetype mask = m_cells.size() - 1;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const quint64 hash = hashOf(m_entries[i].key);
        qsizetype at = qsizetype(hash) & mask;
        while (m_cells[at].entry >= 0)
            at = (at + 1) & mask;
        m_cells[at] = {hash, i};
        m_entries[i].cell = at;
    }
}
