/*
 * Stores key-value pairs as frames in one data file, with an index in memory that answers get and
 * textKeys without reading the file. open takes the lock, settles any leftover compaction file,
 * replays the frames through load and cuts a damaged tail. put writes a frame at m_writeOffset and
 * changes the index only once the frame is synced. Replaced frames stay in the file, counted in
 * m_dead, until compact copies the live ones into a new file. Slot offsets must match the data
 * file, because compact reads by them.
 */
#include "box.h"

#include "platform/durable_file.h"
#include "utility/kiosk_log.h"
#include "utility/log_categories.h"

#include <QDir>
#include <future>

namespace {

constexpr qsizetype compactionBufferSize = 64000;

// Both conditions must hold: 61 dead frames against 400 live ones (0.1525) compact, against 500
// (0.122) they do not.
bool shouldCompact(qsizetype dead, qsizetype live)
{
    return dead > 60 && double(dead) / double(live) > 0.15;
}

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

Box::Files Box::Files::of(const QString &homeFolder, const QString &name)
{
    const QDir home(homeFolder);
    const QString data = home.filePath(name + QLatin1String(dataExtension));
    return {data, data + QLatin1Char('c'), home.filePath(name + QStringLiteral(".lock"))};
}

std::unique_ptr<Box> Box::open(const QString &homeFolder, const QString &name, QString *error,
                               OpenReport *report)
{
    OpenReport found;
    std::unique_ptr<Box> box(new Box(name, Files::of(homeFolder, name)));
    const Files &files = box->m_files;
    // Hides the free fail() inside open: this one also closes the box, and its nullptr becomes
    // open's result.
    auto fail = [&](const QString &why, OpenFailure failure = OpenFailure::other) {
        if (error)
            *error = QStringLiteral("cannot open box \"%1\": %2").arg(name, why);
        if (report)
            *report = OpenReport{.failure = failure};
        box->close();
        return nullptr;
    };

    if (!QDir().mkpath(homeFolder))
        return fail(QStringLiteral("cannot create %1").arg(homeFolder));
    // The lock comes first, so a second process changes nothing.
    QString lockError;
    if (!box->m_lock.acquire(files.lock, &lockError))
        return fail(lockError);

    // The data file wins whenever it exists, since compact replaces it only after the new file is
    // complete and synced. The compaction file is used only when it is alone.
    if (QFile::exists(files.data)) {
        QFile::remove(files.compaction); // a compaction that was cut short
    } else if (QFile::exists(files.compaction)) {
        KioskLog::line(QStringLiteral("Restoring compacted file."));
        if (!QFile::rename(files.compaction, files.data))
            return fail(QStringLiteral("cannot restore %1").arg(files.compaction));
        found.restoredCompaction = true;
    }
    if (!box->openDataHandles(&lockError))
        return fail(lockError);

    box->m_loaded = box->m_reader.readAll();
    const QByteArray &data = box->m_loaded;
    const BoxFrame::Parsed parsed = box->load();
    // A parse error refuses the box and leaves the file's contents alone; a valid length short of
    // the file's end, without an error, is treated as a damaged tail and cut below.
    if (!parsed.error.isEmpty())
        return fail(parsed.error, OpenFailure::unreadableFrame);
    found.frames = parsed.frameCount;
    found.deadFrames = box->m_dead;

    // With 1000 bytes read and 960 valid, 40 are cut and the next put writes at 960.
    box->m_writeOffset = parsed.validLength;
    if (parsed.validLength < data.size()) {
        KioskLog::line(QStringLiteral("Recovering corrupted box."));
        found.damagedTailBytes = data.size() - parsed.validLength;
        if (!box->m_writer.resize(parsed.validLength) || !syncToDisk(box->m_writer))
            return fail(QStringLiteral("cannot cut the damaged tail of %1").arg(files.data));
    }
    box->m_writer.seek(box->m_writeOffset);
    box->m_open = true;
    if (report)
        *report = found;
    return box;
}

BoxFrame::Parsed Box::load()
{
    const QByteArrayView data(m_loaded);
    auto index = [this](const BoxFrame::Entry &frame) {
        // The key wraps bytes of m_loaded without copying them, so m_loaded must stay unchanged
        // while such keys are in use.
        const QByteArray key = QByteArray::fromRawData(frame.rawKey.data(), frame.rawKey.size());
        if (frame.isDeletion) {
            m_dead += m_index.remove(key) ? 1 : 0;
            return;
        }
        BoxSlot &slot = m_index.slotFor(key); // frames are at least 8 long
        // A non-zero length means the key already had a frame, which this one replaces: a key
        // written three times adds 2 to m_dead.
        m_dead += slot.length ? 1 : 0;
        slot = {frame.value, std::nullopt, frame.offset, frame.length};
    };
    if (data.size() < parallelCheckBytes)
        return BoxFrame::parse(data, index);

    // A large file: the checksums are verified on a second thread while this one indexes.
    std::future<qsizetype> checked =
        std::async(std::launch::async, [data] { return BoxFrame::checkedLength(data); });
    BoxFrame::Parsed parsed = BoxFrame::parse(data, index, false);
    const qsizetype checkedEnd = checked.get();
    // If the checksums hold up to 500 and parsing ended cleanly at 800, the file is valid to 500.
    // With a parse error at 500 the frame there also fails its checksum, so it counts as damage
    // and not as an unreadable frame; an error at 500 with checksums good to 800 stands.
    const bool checksumFailedFirst =
        parsed.error.isEmpty() ? checkedEnd < parsed.validLength : checkedEnd <= parsed.errorOffset;
    if (!checksumFailedFirst)
        return parsed;
    // A checksum fails before parsing stopped: the valid file ends there. Index again up to it.
    m_index = BoxIndex();
    // The second pass counts from the start again, so the first pass's dead frames must not
    // remain.
    m_dead = 0;
    // The returned length is at most checkedEnd, while open compares it with all of m_loaded and
    // so cuts the rest.
    return BoxFrame::parse(data.first(checkedEnd), index, false);
}

Box::~Box()
{
    close();
}

bool Box::openDataHandles(QString *error)
{
    // The writer opens first because ReadWrite creates a missing file, whereas ReadOnly would fail
    // on it.
    m_reader.setFileName(m_files.data);
    m_writer.setFileName(m_files.data);
    // The writer is not in append mode: a failed write is cut back to the write offset.
    if (!m_writer.open(QIODevice::ReadWrite | QIODevice::Unbuffered) ||
        !m_reader.open(QIODevice::ReadOnly))
        return fail(error,
                    QStringLiteral("cannot open %1: %2").arg(m_files.data, m_writer.errorString()));
    return true;
}

std::optional<QString> Box::get(const QString &key) const
{
    const BoxSlot *slot = m_index.find(BoxFrame::rawTextKey(key));
    if (!slot)
        return std::nullopt;
    // Values put since opening are kept as text; loaded ones stay UTF-8 and are converted at each
    // call.
    return slot->putValue ? *slot->putValue : QString::fromUtf8(slot->loadedValue);
}

QStringList Box::textKeys() const
{
    QStringList keys;
    m_index.forEach([&keys](const QByteArray &rawKey, const BoxSlot &) {
        // Tests for null, not empty, so an empty text key is still listed.
        if (const QString text = BoxFrame::keyText(rawKey); !text.isNull())
            keys.append(text);
    });
    keys.sort();
    return keys;
}

bool Box::put(const QString &key, const QString &value, QString *error)
{
    if (!m_open)
        return fail(error, QStringLiteral("Box has already been closed."));
    const qsizetype length = BoxFrame::encodeInto(m_frameBuffer, key, value);
    if (!m_writer.seek(m_writeOffset) ||
        m_writer.write(m_frameBuffer.constData(), length) != length || !syncToDisk(m_writer)) {
        // The message is taken before the resize and seek below, which could replace the writer's
        // error.
        const QString why =
            QStringLiteral("cannot write box \"%1\": %2").arg(m_name, m_writer.errorString());
        // Whatever part of the frame reached the file is cut off again.
        m_writer.resize(m_writeOffset);
        m_writer.seek(m_writeOffset);
        return fail(error, why);
    }

    BoxSlot &slot = m_index.slotFor(BoxFrame::rawTextKey(key));
    m_dead += slot.length ? 1 : 0;
    slot = {{}, value, m_writeOffset, length};
    m_writeOffset += length;

    // The new frame is already on disk here, so a failed compaction is logged and does not fail
    // the put.
    if (shouldCompact(m_dead, m_index.size())) {
        QString compactionError;
        if (!compact(&compactionError))
            qCWarning(lcBoxStore).noquote() << compactionError;
    }
    return true;
}

bool Box::compact(QString *error)
{
    if (!m_open) // the files may be another process's by now
        return fail(error, QStringLiteral("Box has already been closed."));
    if (m_dead == 0)
        return true;
    QFile target(m_files.compaction);
    // Any failure before the rename leaves the data file as it was and no compaction file.
    auto abandon = [&](const QString &why) {
        target.remove();
        return fail(error, QStringLiteral("Could not compact box: %1").arg(why));
    };
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return abandon(target.errorString());

    // These pointers lead into the index, so no key may be added or removed until the offsets are
    // updated at the end.
    QList<BoxSlot *> live;
    live.reserve(m_index.size());
    m_index.forEach([&live](const QByteArray &, BoxSlot &slot) { live.append(&slot); });
    // File order keeps the frames in the order they were written and the reads moving forward.
    std::sort(live.begin(), live.end(),
              [](const BoxSlot *a, const BoxSlot *b) { return a->offset < b->offset; });

    // Live frames are copied unchanged, through a fixed buffer.
    QByteArray buffer(compactionBufferSize, Qt::Uninitialized);
    for (const BoxSlot *slot : std::as_const(live)) {
        m_reader.seek(slot->offset);
        // A frame of 150000 bytes is copied as 64000, 64000 and 22000.
        for (qsizetype left = slot->length; left > 0;) {
            const qsizetype chunk = std::min(left, compactionBufferSize);
            if (m_reader.read(buffer.data(), chunk) != chunk)
                return abandon(QStringLiteral("Unexpected EOF."));
            if (target.write(buffer.constData(), chunk) != chunk)
                return abandon(target.errorString());
            left -= chunk;
        }
    }
    // Synced before the rename, so the data file's name never passes to contents that may not have
    // reached the disk.
    if (!syncToDisk(target))
        return abandon(target.errorString());
    target.close();
    m_reader.close();
    m_writer.close();

    // Replaces the data file in one step; a crash before it leaves the old file untouched.
    QString renameError;
    const bool renamed = renameOver(m_files.compaction, m_files.data, &renameError);
    // Reopened even when the rename failed: the old file is then still in place and the unchanged
    // offsets still fit it.
    if (!openDataHandles(error))
        return false;
    if (!renamed)
        return fail(error, QStringLiteral("Could not compact box: %1").arg(renameError));

    // Frames now lie end to end: lengths 30, 50 and 20 get offsets 0, 30 and 80, and the next put
    // writes at 100.
    qsizetype offset = 0;
    for (BoxSlot *slot : std::as_const(live)) {
        slot->offset = offset;
        offset += slot->length;
    }
    m_writeOffset = offset;
    m_dead = 0;
    return true;
}

// Must bear a second call, as a failed open closes the box before the destructor does. The lock
// goes last, once both handles are closed.
void Box::close()
{
    m_open = false;
    m_reader.close();
    m_writer.close();
    m_lock.removeAndRelease();
}
