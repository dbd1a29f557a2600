#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The folder and file helpers of the order folders, with their log lines.

// Creates the folder with all missing parents; returns the same path. Throws CacheError:
// "Directory name cannot be empty", or "Failed to create directory: " and the cause.
QString createDirectory(const QString &path);

bool doesDirectoryExist(const QString &path);

// Deletes the temporary files that a crash or a kill during a write left directly in the folder,
// once they are old enough that no live writer still has them (sweepStaleTemporaries), with a
// log line for each. For folders the kiosk owns; failures are silent.
void deleteLeftoverTemporaries(const QString &folder);

// The whole file. A missing file is logged, then reading it fails (CacheError).
QByteArray readImageFromLocalPath(const QString &path);

// New versions of files in one folder, each written under a temporary name of its own beside the
// file it replaces, and put in place together by commit() once all of them are known to be good.
// Whatever is not committed is removed again, so the folder is left as it was.
class StagedFiles
{
public:
    explicit StagedFiles(QString folder) : m_folder(std::move(folder)) {}
    ~StagedFiles();
    StagedFiles(const StagedFiles &) = delete;
    StagedFiles &operator=(const StagedFiles &) = delete;

    // The name (in the folder) to write the new version of `fileName` under.
    QString stagingName(const QString &fileName);
    // Renames each file written under its staging name over the file it replaces, in the order
    // the names were given; returns the paths replaced. Throws CacheError.
    QStringList commit();

private:
    struct Staged
    {
        QString staging, final; // paths
    };
    QString m_folder;
    QList<Staged> m_files;
};
