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

// The TIFF field types an orientation entry may be written in (the standard's is SHORT).
enum class TiffType : quint16
{
    Byte = 1,
    Short = 3,
    Long = 4,
    Rational = 5, // the value over 1
    SByte = 6,
    SShort = 8,
    SLong = 9
};

// A minimal big- or little-endian TIFF block whose IFD0 holds one orientation entry of `count`
// values of the type, each the given value: inline when they fit in the entry's four bytes, else
// after IFD0.
QByteArray exifWithOrientation(int orientation, bool littleEndian = true, int count = 1,
                               TiffType type = TiffType::Short);

// The JPEG with its SOF marker declaring another size; the scan data is left as it is.
QByteArray withDeclaredSize(const QByteArray &jpeg, int width, int height);

// A progressive JPEG with its last scan repeated `times` more times before the end marker: a
// small file that keeps a decoder without a scan limit busy far beyond its size.
QByteArray withRepeatedLastScan(const QByteArray &jpeg, int times);
