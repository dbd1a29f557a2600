#pragma once

#include <QException>
#include <QString>

// The failure of a picture job, with the message the kiosk shows or logs. A QException, so it
// crosses from a QtConcurrent worker to the awaiting coroutine as itself.
class ImageError : public QException
{
public:
    explicit ImageError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8())
    {}

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }
    void raise() const override { throw *this; }
    ImageError *clone() const override { return new ImageError(*this); }

private:
    QString m_message;
    QByteArray m_utf8;
};
