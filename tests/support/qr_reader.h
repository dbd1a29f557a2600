#pragma once

#include <QByteArray>
#include <QList>

class QImage;

// Every QR symbol a real reader (zbar) finds in the picture, as raw bytes (no guessing of
// character sets), in the reader's order; empty when it finds none.
QList<QByteArray> decodeQr(const QImage &picture);
