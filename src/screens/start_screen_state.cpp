#include "start_screen_state.h"

#include "app/app_context.h"
#include "app/detached_task.h"
#include "platform/file_workers.h"
#include "provider/order_layout.h"
#include "utility/folder_cleanup.h"

#include <QFileInfo>
#include <QPointer>
#include <qcorofuture.h>

StartScreenState::StartScreenState(QObject *parent) : ScreenState(parent) {}

void StartScreenState::attach(AppContext *context)
{
    m_context = context;
    context->fotoModel()->clearModel();
    clearHotFolderSoon(context);
    FolderCleanup::deleteJpegs(context->config().temporaryPicturePath);
    // Copies into the hot folder, and a camera's downloads into the picture folder, that a crash
    // or a kill cut short.
    FolderCleanup::deleteLeftoverTemporaries(context->settings().hotFolder);
    FolderCleanup::deleteLeftoverTemporaries(context->config().temporaryPicturePath);
    checkPicture();
}

void StartScreenState::checkPicture()
{
    if (!m_context)
        return;
    const QString path = OrderLayout::settingsFile(
        m_context->dataModel()->paths().value(Path::settings), OrderLayout::startPictureName);
    runDetached(checkFileExists(path, ++m_checks));
}

QCoro::Task<> StartScreenState::checkFileExists(QString path, int check)
{
    QPointer<StartScreenState> self(this);
    m_status = Checking;
    emit changed();
    bool exists = false;
    QString failure;
    // A file-system query off the UI thread: a sleeping network drive must not freeze it.
    // (Named, not a temporary inside co_await, which GCC 12 destroys too early.)
    QFuture<bool> query = FileWorkers::run([path] { return QFileInfo(path).isFile(); });
    try {
        exists = co_await query;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self || check != m_checks)
        co_return;
    if (!failure.isEmpty()) {
        m_status = Failed;
        m_errorText = failure;
    } else {
        m_status = Ready;
        m_picture =
            exists ? QUrl::fromLocalFile(path)
                   : QUrl::fromLocalFile(m_context->asset(QStringLiteral("default_start.jpg")));
    }
    emit changed();
}

void StartScreenState::handleTap()
{
    if (m_status == Ready && m_context)
        m_context->navigator()->push(Screen::FotoScreen, Navigator::FadeRoute);
}
