#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <chrono>

// Small file fixtures shared by the tests.

QByteArray readFile(const QString &path);
// The names of the folder's files and folders (not hidden ones), sorted.
QStringList filesIn(const QString &folder);
// Writes (replacing) the file; a failure fails the running test.
void writeFile(const QString &path, const QByteArray &bytes);
// Sets the last change of the file or folder (what a link points at) `age` further back.
void ageFile(const QString &path, std::chrono::seconds age);
// A JPEG of one colour, as the kiosk's own encoder writes it.
QByteArray solidJpeg(int width, int height, QColor color = Qt::darkCyan);

// Makes `link` a symbolic link to `target` (a file or a folder, which need not exist). QFile::link
// makes a shortcut file on Windows, no link: there CreateSymbolicLinkW makes one where the user
// may (developer mode or the privilege); Wine 8 makes none that works. False where no link was
// made.
bool makeSymbolicLink(const QString &target, const QString &link);
// The same, skipping the running test (its current row) where the system makes no links.
#define SYMBOLIC_LINK_OR_SKIP(target, link)                                                        \
    do {                                                                                           \
        if (!makeSymbolicLink(target, link))                                                       \
            QSKIP("this system makes no symbolic links (Windows without developer mode, Wine)");   \
    } while (false)
// Gives the existing file `path` the second name `link` (a hard link). False on failure.
bool makeHardLink(const QString &path, const QString &link);
// Whether this Windows program runs under Wine, whose file system differs from Windows' in places
// (a file deleted while open keeps its name until it is closed).
bool runsUnderWine();
