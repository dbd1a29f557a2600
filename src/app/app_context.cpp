/*
 * Builds the objects that the screens of one engine share and keeps a map from engine to context.
 * attachTo() enters the context in that map; of() and create() look it up there for C++ and QML.
 * The entry goes when either the context or the engine is destroyed, whichever comes first.
 */
#include "app_context.h"

#include "app/navigator.h"
#include "delivery/strip_delivery.h"
#include "delivery/upload_retrier.h"
#include "provider/data_model.h"
#include "provider/foto_model.h"
#include "provider/online_booking.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QQmlEngine>

namespace {

// One context per engine. Only touched on the UI thread.
QHash<const QQmlEngine *, AppContext *> &contexts()
{
    static QHash<const QQmlEngine *, AppContext *> map;
    return map;
}

} // namespace

// The data model is given the address of m_cache, so the cache must stay declared before it in the
// class.
AppContext::AppContext(const AppConfig &config, const KioskSettings &settings, QObject *parent)
    : QObject(parent), m_config(config), m_settings(settings),
      m_cameras(makeCameraProvider(settings.camera)),
      m_dataModel(new DataModel(&m_cache, settings.assetsFolder, this)),
      m_fotoModel(new FotoModel(this)), m_navigator(new Navigator(this)),
      m_network(new QNetworkAccessManager(this)), m_ownWindowManager(new WindowManager(this)),
      m_windowManager(m_ownWindowManager)
{
    m_dataModel->setOnlineBooking(kioskOnlineBooking(m_network, settings, config));
    // Made before the strip delivery, which takes the pointer to it.
    m_uploadRetrier = new UploadRetrier(m_network, settings.photoBaseUrl, {}, this);
    m_stripDelivery = new StripDelivery(m_network, settings.photoBaseUrl, settings.hotFolder,
                                        m_uploadRetrier, &m_visits, this);
    // A booking names the order folder: what waits there from an earlier run is sent now.
    connect(m_dataModel, &DataModel::changed, m_uploadRetrier,
            [this] { m_uploadRetrier->watchOrderFolder(m_dataModel->paths().value(Path::order)); });
}

AppContext::~AppContext()
{
    // Null when the context was never attached or its engine has already gone; the map then holds
    // nothing to remove.
    if (m_engine)
        contexts().remove(m_engine);
}

void AppContext::attachTo(QQmlEngine *engine)
{
    // A second attach would leave a stale entry or displace another context.
    Q_ASSERT(!m_engine && !contexts().contains(engine));
    m_engine = engine;
    contexts().insert(engine, this);
    // The context may die before the engine (tests); forget it then.
    connect(engine, &QObject::destroyed, this, [this] {
        // The pointer serves only as a map key here, and clearing it keeps the destructor from
        // removing the entry again.
        contexts().remove(m_engine);
        m_engine = nullptr;
    });
}

AppContext *AppContext::of(const QObject *object)
{
    const QQmlEngine *engine = qmlEngine(object);
    // Gives nullptr both for an object without an engine and for an engine without a context.
    return engine ? contexts().value(engine) : nullptr;
}

AppContext *AppContext::create(QQmlEngine *engine, QJSEngine *)
{
    AppContext *context = contexts().value(engine);
    Q_ASSERT_X(context, "AppContext", "attachTo() the engine before loading QML");
    // Without this the engine would take ownership of the singleton and delete an object that C++
    // owns.
    QJSEngine::setObjectOwnership(context, QJSEngine::CppOwnership);
    return context;
}

QString AppContext::asset(const QString &name) const
{
    return m_settings.assetsFolder + QLatin1Char('/') + name;
}
