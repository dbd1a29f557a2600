#pragma once

#include "path_role.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QtQmlIntegration>
#include <optional>

// The booked event: its settings from the booth service or the offline cache, the strip frame
// picture, the last booking error and the order's folders. One instance lives for the whole run;
// a new booking overwrites it. It never emits change notifications: screens read it when built.
class DataModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("DataModel is owned by the AppContext")
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(bool startImageSaved READ startImageSaved CONSTANT)
    Q_PROPERTY(QString errorMessage READ errorMessage CONSTANT)

public:
    explicit DataModel(QObject *parent = nullptr);

    // Text fields may be null (QString::isNull) when the service or the cache gives null.
    QString id() const { return m_id; }
    void setId(const QString &id) { m_id = id; }
    QString urlImageStart() const { return m_urlImageStart; }
    void setUrlImageStart(const QString &url) { m_urlImageStart = url; }
    QString urlImageStrip() const { return m_urlImageStrip; }
    void setUrlImageStrip(const QString &url) { m_urlImageStrip = url; }
    QString urlImageInst() const { return m_urlImageInst; }
    void setUrlImageInst(const QString &url) { m_urlImageInst = url; }

    bool startImageSaved() const { return m_startImageSaved; }
    void setStartImageSaved(bool saved) { m_startImageSaved = saved; }
    bool stripImageSaved() const { return m_stripImageSaved; }
    void setStripImageSaved(bool saved) { m_stripImageSaved = saved; }
    qint64 templateStripWidth() const { return m_templateStripWidth; }
    void setTemplateStripWidth(qint64 width) { m_templateStripWidth = width; }
    bool instImageSaved() const { return m_instImageSaved; }
    void setInstImageSaved(bool saved) { m_instImageSaved = saved; }

    std::optional<bool> collectEmails() const { return m_collectEmails; }
    void setCollectEmails(std::optional<bool> value) { m_collectEmails = value; }
    std::optional<bool> gdprEnabled() const { return m_gdprEnabled; }
    void setGdprEnabled(std::optional<bool> value) { m_gdprEnabled = value; }
    std::optional<bool> whiteLabeling() const { return m_whiteLabeling; }
    void setWhiteLabeling(std::optional<bool> value) { m_whiteLabeling = value; }

    // Encoded bytes of the strip frame in use; unset until the first successful booking.
    std::optional<QByteArray> templateStripBytes() const { return m_templateStripBytes; }
    void setTemplateStripBytes(const QByteArray &bytes) { m_templateStripBytes = bytes; }

    QString errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const QString &message) { m_errorMessage = message; }

    const PathMap &paths() const { return m_paths; }
    void setPaths(const PathMap &paths) { m_paths = paths; }
    void setPath(Path role, const QString &value) { m_paths.insert(role, value); }
    Q_INVOKABLE QString path(PathRole::Path role) const { return m_paths.value(role); }

    // The cache record: id, the three picture addresses and the three event settings, in this
    // order, with null where a value is null.
    QJsonObject toJson() const;
    QByteArray toJsonText() const;

private:
    QString m_id = QStringLiteral("0000");
    QString m_urlImageStart = QStringLiteral("default");
    QString m_urlImageStrip = QStringLiteral("default");
    QString m_urlImageInst = QStringLiteral("default");
    bool m_startImageSaved = false;
    bool m_stripImageSaved = false;
    qint64 m_templateStripWidth = 0;
    bool m_instImageSaved = false;
    std::optional<bool> m_collectEmails = false;
    std::optional<bool> m_gdprEnabled = false;
    std::optional<bool> m_whiteLabeling = false;
    std::optional<QByteArray> m_templateStripBytes;
    QString m_errorMessage = QStringLiteral("");
    PathMap m_paths{{Path::order, QStringLiteral("dirPath")},
                    {Path::settings, QStringLiteral("settings")},
                    {Path::raw, QStringLiteral("raw")},
                    {Path::strip, QStringLiteral("strip")},
                    {Path::inst, QStringLiteral("inst")},
                    {Path::lastFileName, QStringLiteral("lastFileName")}};
};
