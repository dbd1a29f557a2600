/*
 * Sets the environment variables that lead libgphoto2 to its driver folders and, separately,
 * test-loads the driver files of two given folders. The check works on its arguments alone and
 * does not read those variables.
 */
#include "gphoto_drivers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

void useTheBuildsGphotoDrivers()
{
#if defined(FENNIC_GPHOTO2_CAMLIBS) && defined(FENNIC_GPHOTO2_IOLIBS)
    // The static's initializer runs the lambda once per process, even when threads race here; the
    // application object must exist by then, as the program folder comes from it.
    static const bool done = [] {
        const QDir programFolder(QCoreApplication::applicationDirPath());
        const auto use = [&programFolder](const char *variable, const QString &folder) {
            // A variable set to an empty string still counts as set and is kept.
            if (!qEnvironmentVariableIsSet(variable))
                qputenv(variable, QFile::encodeName(
                                      QDir::toNativeSeparators(programFolder.filePath(folder))));
        };
        use("CAMLIBS", QStringLiteral(FENNIC_GPHOTO2_CAMLIBS));
        use("IOLIBS", QStringLiteral(FENNIC_GPHOTO2_IOLIBS));
        return true;
    }();
    Q_UNUSED(done);
#endif
}

namespace {

// Loads each library of `folder` and looks for the function every driver of its kind exports,
// as libgphoto2 does; the names of those that load go to `loaded`.
void loadDrivers(const QString &folder, const char *entryPoint, QStringList *loaded,
                 QStringList *failures)
{
    // A missing or empty folder yields no files, so it adds neither a driver nor a failure.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        if (!QLibrary::isLibrary(file.fileName()))
            continue;
        QLibrary driver(file.absoluteFilePath());
        if (!driver.load())
            failures->append(QStringLiteral("%1: %2").arg(file.fileName(), driver.errorString()));
        else if (!driver.resolve(entryPoint))
            failures->append(QStringLiteral("%1: no %2, not a libgphoto2 driver")
                                 .arg(file.fileName(), QLatin1String(entryPoint)));
        else
            loaded->append(file.baseName());
        driver.unload();
    }
}

} // namespace

GphotoDrivers loadGphotoDrivers(const QString &cameraFolder, const QString &portFolder)
{
    GphotoDrivers drivers;
    // Both calls append to one failure list, the camera drivers' entries first.
    loadDrivers(cameraFolder, "camera_abilities", &drivers.cameraDrivers, &drivers.failures);
    loadDrivers(portFolder, "gp_port_library_type", &drivers.portDrivers, &drivers.failures);
    return drivers;
}
