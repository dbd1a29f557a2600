#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>

// Small file fixtures shared by the tests.

QByteArray readFile(const QString &path);
// The names of the folder's files and folders (not hidden ones), sorted.
QStringList filesIn(const QString &folder);
// Writes (replacing) the file; a failure fails the running test.
void writeFile(const QString &path, const QByteArray &bytes);
// A JPEG of one colour, as the kiosk's own encoder writes it.
QByteArray solidJpeg(int width, int height, QColor color = Qt::darkCyan);
