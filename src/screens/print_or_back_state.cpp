#include "print_or_back_state.h"

#include "app/app_context.h"
#include "app/detached_task.h"
#include "delivery/photo_upload.h"
#include "delivery/upload_retrier.h"
#include "platform/hot_folder_copy.h"
#include "screens/result_screen_state.h"
#include "utility/log_categories.h"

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
    // Everything the action needs, taken now: the state may be gone when a wait ends.
    const DataModel &dataModel = *m_context->dataModel();
    const QString stripFile = m_stripFile;
    const QString eventId = dataModel.id();
    const QString fileName = dataModel.path(Path::lastFileName);
    const QString orderFolder = dataModel.path(Path::order);
    const QString hotFolderFile = m_context->settings().hotFolder + QLatin1Char('/') + fileName;
    const QUrl photoBaseUrl = m_context->settings().photoBaseUrl;
    const bool printOnly = m_context->config().printOnly;
    QNetworkAccessManager *network = m_context->network();
    const QPointer<UploadRetrier> retrier = m_context->uploadRetrier();
    // The context outlives the screen in the kiosk, not always in a test.
    const QPointer<AppContext> context = m_context;
    const VisitRecorder::VisitId visit = m_visit;

    try {
        co_await copyFile(stripFile, hotFolderFile);
    } catch (const std::exception &error) {
        // Not handled here: the action ends and the error goes on to the crash reporter.
        qCWarning(lcScreens).noquote() << "printing failed:" << QString::fromUtf8(error.what());
        if (context)
            context->visits()->finish(visit, orderFolder, false, VisitRecord::Upload::none);
        throw;
    }

    if (printOnly) {
        if (context)
            context->visits()->finish(visit, orderFolder, true, VisitRecord::Upload::none);
        if (self && self->isShown())
            m_context->navigator()->replace(Screen::PrintOnlyScreen, Navigator::FadeRoute);
        co_return;
    }

    const bool uploaded =
        co_await putPhotoFile(network, photoBaseUrl, eventId, fileName, stripFile);
    // Kept for another try even when the guest has left meanwhile.
    const bool queued =
        !uploaded && retrier && retrier->queueFailed(orderFolder, eventId, fileName, stripFile);
    if (context)
        context->visits()->finish(visit, orderFolder, true,
                                  VisitRecord::uploadOutcome(uploaded, queued));
    if (!self || !self->isShown())
        co_return;
    const bool showQr =
        uploaded && ResultScreenState::canShowQrCode(photoBaseUrl, eventId, fileName);
    m_context->navigator()->replace(showQr ? Screen::PrintAndQrScreen : Screen::NoQrScreen,
                                    Navigator::FadeRoute);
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
