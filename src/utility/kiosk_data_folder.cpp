/*
 * Gets the folder from QStandardPaths, which builds it from the application-wide names; a program
 * with other names borrows the kiosk's for that one call.
 */
#include "kiosk_data_folder.h"

#include <QCoreApplication>
#include <QStandardPaths>

QString kioskDataFolder()
{
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    const QString kioskOrganization = QString::fromLatin1(kioskOrganizationName);
    const QString kioskApplication = QString::fromLatin1(kioskApplicationName);
    if (organization == kioskOrganization && application == kioskApplication)
        return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // The system's rule for the folder, with the kiosk's names, then this program's again.
    QCoreApplication::setOrganizationName(kioskOrganization);
    // Both names must be in place before the lookup and put back after it: until then the whole
    // process goes by the kiosk's names.
    QCoreApplication::setApplicationName(kioskApplication);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(application);
    return folder;
}
