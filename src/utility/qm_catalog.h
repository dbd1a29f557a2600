#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The form of a compiled Qt catalog (.qm, as lrelease writes it), checked before QTranslator is
// given one. QTranslator trusts every length and offset in the file and reads whatever they point
// at: a contexts table of no buckets divides by zero at the first lookup, a message field longer
// than its block reads past the catalog, and a dependency block makes it load other files by
// any path, itself included, without end. The check walks every block and every place a lookup
// can reach, in time and memory bounded by the size of the bytes.
//
// Empty when QTranslator may read `bytes`; else why not, as the rest of a sentence that begins
// "the catalog <file> " ("is not a compiled Qt catalog: ...", "is damaged: ...").
[[nodiscard]] QString qmCatalogFault(QByteArrayView bytes);

// lrelease -compress ends a list of the contexts table with an empty name only where the list's
// bytes come to an odd count, and so may leave the table's last list running to the table's end:
// a lookup of a context that falls into that list reads on past the table. `bytes` with that
// empty name added, for qmCatalogFault() and QTranslator to read in their place; any other bytes
// as they are.
[[nodiscard]] QByteArray qmCatalogWithEndedContexts(QByteArray bytes);
