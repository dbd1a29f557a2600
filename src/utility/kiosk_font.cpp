/*
 * Registers the font files one by one, then switches the application's font only if the regular
 * one gave the expected family. The bold file alone is not enough, and its absence only costs a
 * log line.
 */
#include "kiosk_font.h"

#include "kiosk_log.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

bool KioskFont::install(const QString &folder)
{
    bool regular = false;
    for (const QLatin1String name : {regularFile, boldFile}) {
        const QString path = QDir::toNativeSeparators(folder + QLatin1Char('/') + name);
        const int id = QFontDatabase::addApplicationFont(path);
        // An id of -1 means Qt could not load the file; a file that loads but holds another family
        // is turned down as well.
        if (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(family)) {
            regular = regular || name == regularFile;
            continue;
        }
        KioskLog::line(
            QFileInfo::exists(path)
                ? QStringLiteral("Font file not loaded: %1 is no font of %2").arg(path, family)
                : QStringLiteral("Font file missing: %1").arg(path));
    }
    if (!regular) {
        KioskLog::line(QStringLiteral("Font: the system's, as %1 did not load; texts may not fit "
                                      "the screens as laid out")
                           .arg(family));
        return false;
    }
    // Starting from the current font keeps its size and other attributes; only the family changes.
    QFont font = QGuiApplication::font();
    font.setFamilies({family});
    QGuiApplication::setFont(font);
    KioskLog::line(
        QStringLiteral("Font: %1, from %2").arg(family, QDir::toNativeSeparators(folder)));
    return true;
}
