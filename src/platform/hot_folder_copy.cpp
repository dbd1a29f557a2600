#include "hot_folder_copy.h"

#include "platform/durable_file.h"
#include "platform/file_workers.h"
#include "platform/temporary_files.h"

#include <QFile>
#include <QFileInfo>
#include <qcorofuture.h>
#include <vector>

namespace {

constexpr qint64 chunkBytes = qint64(1) << 20;

[[noreturn]] void fail(const QString &cause)
{
    throw CopyFileError(copyFileErrorPrefix + cause);
}

// Why no file can be made in `folder`, in plain words: most often the folder is missing (the
// printing software is not installed or has not made it yet), else the system's reason.
QString cannotWriteInto(const QString &folder, const QFile &output)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return QStringLiteral("The folder %1 does not exist").arg(folder);
    if (!info.isDir())
        return QStringLiteral("%1 is not a folder").arg(folder);
    return QStringLiteral("Cannot write into the folder %1: %2").arg(folder, output.errorString());
}

// Hidden (a leading dot) and not a JPEG by its name, so a folder watcher passes it by; random,
// so two copies to one name never write into each other's file.
QString temporaryNameFor(const QFileInfo &destination)
{
    return destination.path() + QStringLiteral("/.") + temporaryName(destination.fileName());
}

// Copies `input` into `output` to its end; the error text, or "" when all bytes are out.
QString copyBytes(QFile &input, QFile &output)
{
    std::vector<char> buffer(chunkBytes);
    for (;;) {
        const qint64 read = input.read(buffer.data(), chunkBytes);
        if (read < 0)
            return QStringLiteral("Cannot read %1: %2").arg(input.fileName(), input.errorString());
        if (read == 0)
            return {};
        if (QString cause; !writeAll(output, QByteArrayView(buffer.data(), read), &cause))
            return QStringLiteral("Cannot write %1: %2").arg(output.fileName(), cause);
    }
}

void copyFileNow(const QString &source, const QString &destination)
{
    const QFileInfo target(destination);
    if (target.exists() || target.isSymLink()) {
        QFile existing(destination);
        if (!existing.remove())
            fail(QStringLiteral("Cannot delete %1: %2").arg(destination, existing.errorString()));
    }
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot open %1: %2").arg(source, input.errorString()));
    QFile output(temporaryNameFor(target));
    // Created here and now: never a file that another writer still has open.
    if (!output.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        fail(cannotWriteInto(target.path(), output));
    QString error = copyBytes(input, output);
    // On the disk before it gets its name: a power cut must not leave a truncated print job.
    if (QString cause; error.isEmpty() && !syncToDisk(output, &cause))
        error = QStringLiteral("Cannot write %1: %2").arg(output.fileName(), cause);
    output.close();
    if (error.isEmpty()) {
        QString renameError;
        if (renameOver(output.fileName(), destination, &renameError))
            return;
        error = QStringLiteral("Cannot rename %1 to %2: %3")
                    .arg(output.fileName(), destination, renameError);
    }
    output.remove();
    fail(error);
}

} // namespace

QString copyFailureCause(const CopyFileError &error)
{
    const QString &message = error.message();
    return message.startsWith(copyFileErrorPrefix) ? message.mid(copyFileErrorPrefix.size())
                                                   : message;
}

QCoro::Task<> copyFile(QString source, QString destination)
{
    // Named, not a temporary inside co_await: GCC 12 mishandles such temporaries' lifetimes.
    QFuture<void> job =
        FileWorkers::run([source, destination] { copyFileNow(source, destination); });
    co_await job;
}
