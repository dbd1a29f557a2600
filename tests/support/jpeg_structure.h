#pragma once

#include <QByteArray>
#include <QList>

// What a JPEG file's marker segments say about how it was encoded.
struct JpegStructure
{
    bool valid = false;
    bool baseline = false; // SOF0
    bool jfif = false;     // APP0 "JFIF"
    bool exif = false;     // APP1 "Exif"
    int precision = 0;
    int width = 0, height = 0;
    QList<int> samplingFactors;    // one 0xHV byte per component
    QList<QList<int>> quantTables; // the 64 values of each DQT table

    static JpegStructure read(const QByteArray &jpeg);
};

// A minimal big- or little-endian TIFF block whose IFD0 holds one orientation entry.
QByteArray exifWithOrientation(int orientation, bool littleEndian = true);
