#pragma once

#include <QObject>
#include <QString>
#include <optional>

// The kiosk's camera as the screens last found it: the booking form's probe and the capture
// screen report each opening, failure and loss here, and a remote look at the booth reads it.
// changed() comes only when something changed, so a screen that tries again and again while the
// camera stays away reports it once.
class CameraStatus : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether a camera opened at the last try; nothing before the kiosk first looked.
    std::optional<bool> present() const { return m_present; }
    // The camera tried last, as its listing names it; empty when none is listed.
    QString name() const { return m_name; }
    // The camera's own description of its last failure; empty since it last opened.
    QString lastError() const { return m_lastError; }

    void opened(const QString &name);
    void failed(const QString &name, const QString &error);
    // The open camera refused a picture (a full card): still there, with the reason.
    void pictureFailed(const QString &name, const QString &error);
    void noneListed();

signals:
    void changed();

private:
    void set(bool present, const QString &name, const QString &lastError);

    std::optional<bool> m_present;
    QString m_name;
    QString m_lastError;
};
