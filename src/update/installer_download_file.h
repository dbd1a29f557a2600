#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <chrono>

// The file of an installer on its way into the downloads folder. Its bytes go to a temporary file
// of this download's own beside the final name ("<final name>.<16 hex digits>.part", created
// exclusively, so never through a link or a file that is already there), which commit() renames
// over the final name: whatever lies at that name, a link too, is replaced and never written
// through, and the installer appears there whole or not at all. Dropped before commit(), the
// temporary is removed.
class InstallerDownloadFile
{
public:
    explicit InstallerDownloadFile(const QString &finalPath);
    ~InstallerDownloadFile();
    InstallerDownloadFile(const InstallerDownloadFile &) = delete;
    InstallerDownloadFile &operator=(const InstallerDownloadFile &) = delete;

    // Creates the temporary file. False with `error` set when it cannot be.
    bool open(QString *error);
    bool write(QByteArrayView chunk);
    // Puts the whole file on the disk and renames it over the final name. False with `error`
    // set on failure; the temporary is removed then.
    bool commit(QString *error);

    // Removes the temporaries that downloads left in `folder` when their process was killed:
    // regular files (not links) named as this class names them, for final names that start with
    // `namePrefix` and end with `nameSuffix`, untouched for at least `minimumAge`, so that a
    // download that another kiosk process is still writing stays.
    static void removeLeftovers(const QString &folder, const QString &namePrefix,
                                const QString &nameSuffix, std::chrono::seconds minimumAge);

private:
    const QString m_finalPath;
    QFile m_file;
    bool m_created = false; // the temporary is this download's own
    bool m_committed = false;
};
