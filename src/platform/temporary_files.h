#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <chrono>

// The files the kiosk writes under a temporary name of their own before renaming them into
// place, and the clean-up of those that a crash, a kill or a power cut left behind.

inline constexpr QLatin1String partSuffix(".part");   // replaceFile, the hot-folder copy
inline constexpr QLatin1String stagingSuffix(".new"); // a booking's new event pictures

// `name` followed by a dot, 16 random hexadecimal digits and `suffix`: "Start.jpg.<16>.part".
// Random, so two writers of one file never write into each other's temporary. `name` may be a
// whole path: the temporary then lies beside that file.
QString temporaryName(const QString &name, QLatin1String suffix = partSuffix);
// Whether the file name (without a folder) is one that temporaryName() gives, with either
// suffix; a leading dot (a hidden temporary) included.
bool isTemporaryName(const QString &fileName);

// Whether `fileName` is a temporary that temporaryName(name, suffix) gives for the file `name`
// (both without a folder): `name`, a dot, 16 lowercase hexadecimal digits and `suffix`, exactly.
bool isTemporaryNameOf(const QString &fileName, const QString &name,
                       QLatin1String suffix = partSuffix);

// Long enough that no live writer's temporary is this old: a writer changes its file as it goes.
inline constexpr std::chrono::minutes staleTemporaryAge(10);

// Deletes our temporaries (isTemporaryName) directly in `folder` that were last changed at
// least `minimumAge` ago; a younger one may still be written, so it stays. With a `prefix`, only
// those whose name starts with it: for a writer that marks its temporaries so in a folder where
// others may store files of any such name. Only plain files go: a link of such a name stays (and
// so does what it points at), and so do folders, files of other names and whatever lies in
// subfolders. A clean-up: failures are silent. Returns the paths deleted.
QStringList sweepStaleTemporaries(const QString &folder,
                                  std::chrono::seconds minimumAge = staleTemporaryAge,
                                  QLatin1String prefix = QLatin1String());

// Deletes the temporaries of the one file `path` (isTemporaryNameOf, with partSuffix) beside it
// that were last changed at least `minimumAge` ago, as sweepStaleTemporaries() does: for a file
// whose folder holds files the kiosk does not own. Returns the paths deleted.
QStringList sweepStaleTemporariesOf(const QString &path,
                                    std::chrono::seconds minimumAge = staleTemporaryAge);
