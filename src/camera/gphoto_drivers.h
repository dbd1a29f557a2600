#pragma once

#include <QString>
#include <QStringList>

// Points libgphoto2 at the camera and port drivers of the build (CAMLIBS, IOLIBS) unless the
// environment names others: libgphoto2 otherwise looks in the folders it was built for. A
// folder the build names relative (the Windows build's gphoto2/camlibs, gphoto2/iolibs) is the
// program folder's. Once, before libgphoto2 first loads its drivers; later calls do nothing.
void useTheBuildsGphotoDrivers();

// The driver files of a camera and a port driver folder, each loaded as libgphoto2 loads it,
// with the libraries it imports: a driver that does not load is left out by libgphoto2 without a
// word, so a program folder that lacks a DLL lists no camera.
struct GphotoDrivers
{
    QStringList cameraDrivers; // loaded, by name ("ptp2")
    QStringList portDrivers;   // loaded, by name ("usb1")
    QStringList failures;      // "file: why", of those that did not load
};
GphotoDrivers loadGphotoDrivers(const QString &cameraFolder, const QString &portFolder);
