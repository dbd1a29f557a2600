#pragma once

#include <QByteArrayView>
#include <QLatin1String>
#include <QString>

// The mark of the service's own temporaries, which no request name may hold: the files beside
// them may have any other name, temporaries' names included.
inline constexpr QLatin1String serviceTemporaryMark("~");

// Writes the bytes beside `target` under a temporary name of its own ("~" and temporaryName()),
// syncs them to the disk and renames them over the target, so the file appears whole and parallel
// writers of one name never share a file: the last one to finish wins. False with `error` set;
// the temporary is removed again.
bool storeWhole(const QString &target, QByteArrayView content, QString *error);
