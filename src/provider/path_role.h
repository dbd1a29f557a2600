#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

namespace PathRole {
Q_NAMESPACE

// Roles of the folders and files of an order, in their fixed order.
enum class Path
{
    order,
    settings,
    raw,
    strip,
    inst,
    lastFileName
};
Q_ENUM_NS(Path)

// "Path." followed by the role's name.
QString toText(Path role);

} // namespace PathRole

using PathRole::Path;

// The order's folder map. Keeps insertion order: after a booking it holds order, settings,
// strip, raw, inst, and lastFileName is appended when a capture series ends.
class PathMap
{
public:
    PathMap() = default;
    PathMap(std::initializer_list<QPair<Path, QString>> entries) : m_entries(entries) {}

    QString value(Path role) const;
    bool contains(Path role) const;
    // Replaces the value of an existing role in place, or appends a new role.
    void insert(Path role, const QString &value);
    void remove(Path role);
    QList<Path> keys() const;
    const QList<QPair<Path, QString>> &entries() const { return m_entries; }

    bool operator==(const PathMap &) const = default;

private:
    QList<QPair<Path, QString>> m_entries;
};
