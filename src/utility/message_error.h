#pragma once

#include <QException>
#include <QString>

// An error carrying the message that describes it. A QException, so it crosses from a
// QtConcurrent worker to the coroutine that awaits the job as itself. Each kind is its own
// type (see ImageError, CacheError), so a caller catches only what it expects.
template <typename Kind> class MessageError : public QException
{
public:
    explicit MessageError(QString message)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8())
    {}

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }
    void raise() const override { throw *this; }
    MessageError *clone() const override { return new MessageError(*this); }

private:
    QString m_message;
    QByteArray m_utf8;
};
