// The kiosk's entry point and composition root.

#include "app/app_context.h"
#include "app/detached_task.h"
#include "build_settings.h"
#include "built_in_settings.h"
#include "crash/crash_reporter.h"
#include "health/heartbeat.h"
#include "health/run_record.h"
#include "health/supervision.h"
#include "health/supervisor_link.h"
#include "platform/deliberate_close.h"
#include "platform/malloc_arenas.h"
#include "utility/app_config.h"
#include "utility/kiosk_data_folder.h"
#include "utility/kiosk_font.h"
#include "utility/kiosk_language.h"
#include "utility/kiosk_log.h"
#include "utility/kiosk_settings.h"
#include "utility/window_manager.h"

#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

// A statically linked QML plugin has to be referenced somewhere, or the linker may drop it and the
// module's types would be missing when Main.qml loads.
Q_IMPORT_QML_PLUGIN(FennicPlugin)

namespace {

// A failed start-up: one line naming the cause, a non-zero exit code, no window.
int failStartUp(const QString &cause)
{
    std::fprintf(stderr, "fennicapp: cannot start: %s\n", qUtf8Printable(cause));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // 1. The C library's heap, before any thread starts; the toolkit, before any platform
    // service is used.
    limitMallocArenas();
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QString::fromLatin1(kioskApplicationName));
    QGuiApplication::setOrganizationName(QString::fromLatin1(kioskOrganizationName));
    QGuiApplication::setApplicationVersion(QString::fromUtf8(BuildSettings::version));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString dataFolder =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    KioskLog::setFolder(dataFolder + QStringLiteral("/logs"));
    KioskLog::installMessageHandler();

    // 2. The supervisor's channel when one started the kiosk: alive ticks from now on. Then the
    // window manager, and what tells it (and the supervisor) that an installer is closing the
    // kiosk.
    const SupervisedStart supervised =
        SupervisedStart::fromEnvironment(QProcessEnvironment::systemEnvironment());
    std::unique_ptr<SupervisorLink> supervisor;
    if (!supervised.channel.isEmpty())
        supervisor = std::make_unique<SupervisorLink>(supervised.channel);
    QString error;
    WindowManager windowManager;
    if (!windowManager.ensureInitialized(&error))
        return failStartUp(QStringLiteral("window manager: ") + error);
    DeliberateCloseListener deliberateClose([&windowManager, &supervisor] {
        windowManager.announceDeliberateClose();
        if (supervisor)
            supervisor->tellEnding();
    });

    // 3. The kiosk configuration beside the binary.
    const QString assetsFolder = QGuiApplication::applicationDirPath() + QStringLiteral("/assets");
    const QString configPath = assetsFolder + QStringLiteral("/config.json");
    const std::optional<AppConfig> config = AppConfig::load(configPath, &error);
    if (!config)
        return failStartUp(QStringLiteral("configuration ") + error);
    // The language on screen, from the shipped catalogs and the operator's in assets/i18n.
    const std::optional<KioskLanguage::Choice> language =
        KioskLanguage::choose(config->language, assetsFolder + QStringLiteral("/i18n"), &error);
    if (!language)
        return failStartUp(QStringLiteral("configuration %1: %2").arg(configPath, error));
    KioskLanguage translations;
    if (!translations.install(*language, &error))
        return failStartUp(QStringLiteral("configuration %1: key \"language\" is \"%2\": %3")
                               .arg(configPath, config->language, error));
    KioskLog::line(QStringLiteral("Language: ") + language->language);
    // The face the screens are laid out with, on every platform; without it the system's.
    KioskFont::install(assetsFolder + QStringLiteral("/fonts"));
    AppContext context(*config, builtInSettings(assetsFolder));
    context.setWindowManager(&windowManager);
    context.setSupervision(supervised, supervisor.get());
    // Whether the last run chose its end: if not, today's event goes on where it left off.
    const QString &kioskData = context.settings().dataFolder;
    const bool closedDeliberately = RunRecord::takeDeliberateClose(kioskData);
    if (const std::optional<QString> resumed =
            RunRecord::bookingToResume(supervised, closedDeliberately,
                                       RunRecord::readLastBooking(kioskData), QDate::currentDate()))
        context.setBookingToResume(*resumed);

    // 4. The crash-report client, then the root view under it.
    CrashReporter crashReporter(
        {.dsn = QString::fromUtf8(BuildSettings::crashDsn),
         .reportFolder = CrashReporter::defaultReportFolder(),
         .release = QStringLiteral("fennicapp@") + QString::fromUtf8(BuildSettings::version)},
        context.network());
    if (!crashReporter.start(&error))
        return failStartUp(QStringLiteral("crash reporter: ") + error);

    QQmlApplicationEngine engine;
    context.attachTo(&engine);
    engine.load(QUrl(QStringLiteral("qrc:/Fennic/Main.qml")));
    auto *window = engine.rootObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return failStartUp(QStringLiteral("the root view did not load (see the messages above)"));
    windowManager.attach(window);
    // The supervisor's close (its own end, asked by an installer or the system) is deliberate.
    if (supervisor)
        QObject::connect(supervisor.get(), &SupervisorLink::closeRequested, window,
                         [&windowManager, window] {
                             windowManager.announceDeliberateClose();
                             window->close();
                         });
    if (context.settings().fullScreen)
        window->showFullScreen();
    else
        window->show();

    // 5. One informational event per start; its outcome is not looked at.
    KioskLog::line(QStringLiteral("App launch"));
    runDetached(crashReporter.captureMessage(QStringLiteral("App launch")));

    // 6. The booth's status to the booth service, from now on.
    KioskLog::line(QStringLiteral("Booth name: ") + config->boothName);
    context.heartbeat()->start();

    const int exitCode = QGuiApplication::exec();
    // The window closed: the operator's, an installer's or the update's own close. Recorded
    // last, so that an end before it counts as one the kiosk did not choose.
    if (exitCode == Supervision::deliberateExitCode &&
        !RunRecord::markDeliberateClose(kioskData, &error))
        KioskLog::line(QStringLiteral("The deliberate close was not recorded: ") + error);
    return exitCode;
}
