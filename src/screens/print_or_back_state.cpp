#include "print_or_back_state.h"

#include "app/app_context.h"
#include "app/detached_task.h"
#include "delivery/strip_delivery.h"
#include "screens/result_screen_state.h"

#include <QPointer>

PrintOrBackState::PrintOrBackState(QObject *parent) : ScreenState(parent) {}

void PrintOrBackState::attach(AppContext *context)
{
    m_context = context;
    m_visit = context->visits()->latest();
    rememberRoute(context->navigator());
    m_background = ResultScreenState::backgroundFor(*context);
    m_stripFile = ResultScreenState::stripFileOf(*context->dataModel());
    emit attached();
}

void PrintOrBackState::print()
{
    // Once the screen is being replaced nothing is printed: a strip goes out at most once.
    if (!m_isPrintEnabled || !m_context || !isShown())
        return;
    setPrintEnabled(false);
    setProcessing(true);
    m_printStarted = true;
    runDetached(printStrip());
}

QCoro::Task<> PrintOrBackState::printStrip()
{
    QPointer<PrintOrBackState> self(this);
    // Everything the action needs, taken now: the state may be gone when the delivery ends.
    const DataModel &dataModel = *m_context->dataModel();
    const StripToDeliver strip{.stripFile = m_stripFile,
                               .fileName = dataModel.path(Path::lastFileName),
                               .eventId = dataModel.id(),
                               .orderFolder = dataModel.path(Path::order),
                               .visit = m_visit};
    // PRINT always prints; print-only mode leaves the upload out. (The kiosk's mode lets QR-only
    // win over print-only, but a QR-only kiosk never offers this screen's PRINT.)
    const VisitRecord::Mode mode =
        m_context->config().printOnly ? VisitRecord::Mode::printOnly : VisitRecord::Mode::normal;
    const QUrl photoBaseUrl = m_context->settings().photoBaseUrl;
    // A failed copy goes on from here to the crash reporter: no next screen.
    const DeliveryOutcome outcome = co_await m_context->stripDelivery()->deliver(strip, mode);
    if (!self || !self->isShown())
        co_return;
    QString next = Screen::NoQrScreen;
    if (mode == VisitRecord::Mode::printOnly)
        next = Screen::PrintOnlyScreen;
    else if (outcome.uploaded() &&
             ResultScreenState::canShowQrCode(photoBaseUrl, strip.eventId, strip.fileName))
        next = Screen::PrintAndQrScreen;
    m_context->navigator()->replace(next, Navigator::FadeRoute);
}

void PrintOrBackState::backToStart()
{
    if (!m_isBackEnabled || !m_context)
        return;
    setBackEnabled(false);
    // Left without a print: the visit ends here. A print under way ends it when it is done.
    if (!m_printStarted)
        m_context->visits()->finish(m_visit, m_context->dataModel()->path(Path::order), false,
                                    VisitRecord::Upload::none);
    if (isShown())
        m_context->navigator()->replaceNamed(QStringLiteral("/second"));
    setBackEnabled(true);
}

void PrintOrBackState::setProcessing(bool processing)
{
    if (processing == m_isProcessing)
        return;
    m_isProcessing = processing;
    emit isProcessingChanged();
}

void PrintOrBackState::setPrintEnabled(bool enabled)
{
    if (enabled == m_isPrintEnabled)
        return;
    m_isPrintEnabled = enabled;
    emit isPrintEnabledChanged();
}

void PrintOrBackState::setBackEnabled(bool enabled)
{
    if (enabled == m_isBackEnabled)
        return;
    m_isBackEnabled = enabled;
    emit isBackEnabledChanged();
}
