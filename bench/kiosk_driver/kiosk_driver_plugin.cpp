// A Qt generic plugin that loads the kiosk driver into the kiosk's own process:
// QT_PLUGIN_PATH names the folder that holds generic/libfennickioskdriver.so and
// QT_QPA_GENERIC_PLUGINS=fennickioskdriver loads it while the application starts. The driver's
// plan comes from the environment:
//   FENNIC_DRIVER_REPORT   the file its lines go to (required)
//   FENNIC_DRIVER_SCRIPT   first-frame, book or visits (default)
//   FENNIC_DRIVER_VISITS, FENNIC_DRIVER_WARMUP, FENNIC_DRIVER_CHECKPOINT_EVERY
//   FENNIC_DRIVER_HOLD=1   the kiosk stays when the script is done (for heaptrack, smaps)

#include "kiosk_driver.h"

#include <QGenericPlugin>

class KioskDriverPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "kiosk_driver.json")

public:
    QObject *create(const QString &key, const QString &) override
    {
        if (key.compare(QLatin1String("fennickioskdriver"), Qt::CaseInsensitive) != 0 ||
            qEnvironmentVariableIsEmpty("FENNIC_DRIVER_REPORT"))
            return nullptr;
        KioskDriver::Plan plan;
        plan.reportPath = qEnvironmentVariable("FENNIC_DRIVER_REPORT");
        const QString script = qEnvironmentVariable("FENNIC_DRIVER_SCRIPT");
        if (script == QLatin1String("first-frame"))
            plan.script = KioskDriver::Script::FirstFrame;
        else if (script == QLatin1String("book"))
            plan.script = KioskDriver::Script::Book;
        const auto count = [](const char *name, int fallback) {
            bool ok = false;
            const int value = qEnvironmentVariableIntValue(name, &ok);
            return ok && value >= 0 ? value : fallback;
        };
        plan.visits = count("FENNIC_DRIVER_VISITS", plan.visits);
        plan.warmUp = count("FENNIC_DRIVER_WARMUP", plan.warmUp);
        plan.checkpointEvery = count("FENNIC_DRIVER_CHECKPOINT_EVERY", plan.checkpointEvery);
        plan.hold = qEnvironmentVariableIntValue("FENNIC_DRIVER_HOLD") == 1;
        return new KioskDriver(plan);
    }
};

#include "kiosk_driver_plugin.moc"
