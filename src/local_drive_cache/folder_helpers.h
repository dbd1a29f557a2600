#pragma once

#include <QByteArray>
#include <QString>

// The folder and file helpers of the order folders, with their log lines.

// Creates the folder with all missing parents; returns the same path. Throws CacheError:
// "Directory name cannot be empty", or "Failed to create directory: " and the cause.
QString createDirectory(const QString &path);

bool doesDirectoryExist(const QString &path);

// The whole file. A missing file is logged, then reading it fails (CacheError).
QByteArray readImageFromLocalPath(const QString &path);
