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
