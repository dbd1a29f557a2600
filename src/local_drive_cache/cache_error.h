#pragma once

#include <QException>
#include <QString>

// A failure of the offline cache or its folders, with the message that describes it.
class CacheError : public QException
{
public:
    explicit CacheError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8())
    {}

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }
    void raise() const override { throw *this; }
    CacheError *clone() const override { return new CacheError(*this); }

private:
    QString m_message;
    QByteArray m_utf8;
};
