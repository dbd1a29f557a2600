#include "result_screen_state.h"

#include "app/app_context.h"
#include "delivery/download_page_url.h"
#include "imaging/qr_symbol.h"
#include "provider/order_layout.h"
#include "utility/log_categories.h"

#include <QTimer>
#include <algorithm>
#include <limits>

namespace {

// Seconds beyond this (about 30 000 years) are waited as this, so the milliseconds never overflow.
constexpr qint64 longestTimeOutSeconds = qint64(1) << 40;

} // namespace

ResultScreenState::ResultScreenState(QObject *parent) : ScreenState(parent)
{
    m_timeOut.setSingleShot(true);
    // To the millisecond: a coarse timer ends a 20 s screen up to a second late or early.
    m_timeOut.setTimerType(Qt::PreciseTimer);
    connect(&m_timeOut, &QTimer::timeout, this, [this] {
        if (m_timeOutLeft.count() > 0)
            waitForTimeOut(m_timeOutLeft);
        else
            timeOut();
    });
}

void ResultScreenState::setKind(Kind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    emit kindChanged();
}

void ResultScreenState::attach(AppContext *context)
{
    m_context = context;
    rememberRoute(context->navigator());
    const DataModel &dataModel = *context->dataModel();
    m_background = backgroundFor(*context);
    m_stripPicture = QUrl::fromLocalFile(stripFileOf(dataModel));
    m_qrText = downloadPageUrl(context->settings().photoBaseUrl, dataModel.id(),
                               dataModel.path(Path::lastFileName));
    emit attached();

    const AppConfig &config = context->config();
    const qint64 seconds =
        m_kind == NoQr ? config.timeoutSecondsNoQrScreen : config.timeoutSecondsQrScreen;
    // A negative setting counts as 0, so the time-out ends on the next pass of the event loop. The
    // upper bound keeps the conversion to milliseconds in range.
    waitForTimeOut(std::chrono::seconds(std::clamp<qint64>(seconds, 0, longestTimeOutSeconds)));
}

void ResultScreenState::waitForTimeOut(std::chrono::milliseconds remaining)
{
    using std::chrono::milliseconds;
    // One step is at most 2,147,483,647 ms. A wait of 30 days, 2,592,000,000 ms, runs that step
    // first and leaves 444,516,353 ms for the second.
    const milliseconds step = std::min(remaining, milliseconds(std::numeric_limits<int>::max()));
    // The state's own timer: it stops with the screen, where a single-shot timer with the state
    // as its context would stay armed until its hour is up.
    m_timeOutLeft = remaining - step;
    m_timeOut.start(step);
}

void ResultScreenState::timeOut()
{
    if (isShown())
        m_context->navigator()->replace(Screen::StartScreen, Navigator::FadeRoute);
}

void ResultScreenState::backToStart()
{
    if (!m_isBackEnabled || !m_context || m_kind == NoQr)
        return;
    setBackEnabled(false);
    if (isShown())
        m_context->navigator()->replaceNamed(QStringLiteral("/second"));
    // The lock is lifted even when no navigation took place. With the state as context, the call
    // is dropped if the state is destroyed within the 200 ms.
    QTimer::singleShot(backLock, this, [this] { setBackEnabled(true); });
}

void ResultScreenState::setBackEnabled(bool enabled)
{
    if (enabled == m_isBackEnabled)
        return;
    m_isBackEnabled = enabled;
    emit isBackEnabledChanged();
}

QUrl ResultScreenState::backgroundFor(const AppContext &context)
{
    const DataModel &dataModel = *context.dataModel();
    if (dataModel.startImageSaved())
        return QUrl::fromLocalFile(OrderLayout::settingsFile(dataModel.path(Path::settings),
                                                             OrderLayout::startPictureName));
    return QUrl::fromLocalFile(context.asset(QStringLiteral("background.jpg")));
}

QString ResultScreenState::stripFileOf(const DataModel &dataModel)
{
    return dataModel.path(Path::strip) + QLatin1Char('/') + dataModel.path(Path::lastFileName);
}

bool ResultScreenState::canShowQrCode(const QUrl &photoBaseUrl, const QString &eventId,
                                      const QString &fileName)
{
    // Built from the same three values as qrText in attach(), so the address tested here is the
    // one the QR screen will show.
    const QString address = downloadPageUrl(photoBaseUrl, eventId, fileName);
    if (address.isEmpty()) {
        qCWarning(lcScreens) << "no QR code: the strip has no download page address";
        return false;
    }
    // The limit counts UTF-8 bytes, not characters, hence the conversion in the log line.
    if (!fitsQrSymbol(address)) {
        // Not the address itself: it may be thousands of characters.
        qCWarning(lcScreens).nospace()
            << "no QR code: the download page address has " << address.toUtf8().size()
            << " bytes, more than the " << maxQrSymbolBytes << " a QR code holds";
        return false;
    }
    return true;
}
