#pragma once

#include <QException>
#include <QString>

// An error that names its own kind in plain words ("CopyFileError"), for the logs and the crash
// reports: the compiler's name of a type is mangled ("12MessageErrorI17CopyFileErrorKindE").
class NamedError : public QException
{
public:
    virtual QString typeName() const = 0;
};

// An error carrying the message that describes it. A QException, so it crosses from a
// QtConcurrent worker to the coroutine that awaits the job as itself. Each kind is its own
// type (see ImageError, CacheError), so a caller catches only what it expects; its tag names it:
// `struct CopyFileErrorKind { static constexpr char name[] = "CopyFileError"; };`.
template <typename Kind> class MessageError : public NamedError
{
public:
    explicit MessageError(QString message)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8())
    {}

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }
    QString typeName() const override { return QString::fromLatin1(Kind::name); }
    void raise() const override { throw *this; }
    MessageError *clone() const override { return new MessageError(*this); }

private:
    QString m_message;
    QByteArray m_utf8;
};
