#pragma once

#include "box_frame.h"
#include "box_index.h"
#include "platform/file_lock.h"

#include <QFile>
#include <QString>
#include <memory>
#include <optional>

// One open box: an append-only log of checksummed frames, read whole at opening and kept in
// memory, so get() never touches the disk. Writes go straight to the data file and are synced.
// Everything runs on the thread that opened it.
class Box
{
public:
    // The data file's extension; the compaction file adds "c", the lock file is NAME.lock.
    // The compaction file's name is fixed, unlike replaceFile's temporaries: opening knows it
    // (restores it when the data file is missing, deletes it otherwise), so a compaction cut
    // short leaves nothing behind, and the box's lock keeps any second writer away.
    static constexpr const char *dataExtension = ".fbox";

    struct Files
    {
        QString data, compaction, lock;
        static Files of(const QString &homeFolder, const QString &name);
    };

    // Why an opening failed.
    enum class OpenFailure
    {
        none,
        unreadableFrame, // a frame passed its checksum but cannot be read; the file is untouched
        other,           // the box is locked, or its folder or files cannot be made, opened or cut
    };

    // What opening found in the data file, or on failure only why it failed.
    struct OpenReport
    {
        qsizetype frames = 0;
        qsizetype deadFrames = 0;
        qsizetype damagedTailBytes = 0; // cut off
        bool restoredCompaction = false;
        OpenFailure failure = OpenFailure::none;
    };

    // Opening steps: choose the data file (compaction-file rules), lock, read, parse, cut a
    // damaged tail. Nothing on failure, with `error` and the report's `failure` set; the lock
    // file is gone again. (Here and below, `error` may be null.)
    [[nodiscard]] static std::unique_ptr<Box> open(const QString &homeFolder, const QString &name,
                                                   QString *error, OpenReport *report = nullptr);
    ~Box();

    const QString &name() const { return m_name; }
    bool isOpen() const { return m_open; }
    std::optional<QString> get(const QString &key) const;
    QStringList textKeys() const;
    qsizetype liveCount() const { return m_index.size(); }
    qsizetype deadCount() const { return m_dead; }
    qsizetype fileLength() const { return m_writeOffset; }

    // The frame is in the data file (and synced) when this returns true. On failure the file
    // and the index are as they were, and `error` says why.
    [[nodiscard]] bool put(const QString &key, const QString &value, QString *error);
    // Rewrites the data file with the live frames only, as puts do once dead frames pile up.
    // On failure the data file is as it was and `error` says why.
    [[nodiscard]] bool compact(QString *error);
    // Releases the files and deletes the lock file. Later puts fail.
    void close();

private:
    Box(QString name, Files files) : m_name(std::move(name)), m_files(std::move(files)) {}
    // Files at least this large are checked on two threads at opening.
    static constexpr qsizetype parallelCheckBytes = 1 << 20;

    [[nodiscard]] bool openDataHandles(QString *error);
    // Parses the loaded file into the index.
    BoxFrame::Parsed load();

    QString m_name;
    Files m_files;
    bool m_open = false;
    QFile m_reader;
    QFile m_writer;
    FileLock m_lock;
    QByteArray m_loaded; // the data file as read at opening; loaded keys and values point here
    BoxIndex m_index;
    qsizetype m_dead = 0;
    qsizetype m_writeOffset = 0;
    QByteArray m_frameBuffer;
};
