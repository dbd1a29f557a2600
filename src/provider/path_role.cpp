/*
 * Keeps the roles in a list searched from the front rather than a sorted map, which is what
 * preserves insertion order.
 */
#include "path_role.h"

#include <QMetaEnum>

QString PathRole::toText(Path role)
{
    const QMetaEnum meta = QMetaEnum::fromType<Path>();
    // Path::raw gives "Path.raw"; the key comes from the enum's meta-object, so renaming an
    // enumerator changes this text.
    return QStringLiteral("Path.") + QLatin1String(meta.valueToKey(int(role)));
}

QString PathMap::value(Path role) const
{
    for (const auto &[key, value] : m_entries)
        if (key == role)
            return value;
    // An absent role and one stored with an empty path both read as empty; contains tells them
    // apart.
    return {};
}

bool PathMap::contains(Path role) const
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(),
                       [role](const auto &entry) { return entry.first == role; });
}

void PathMap::insert(Path role, const QString &value)
{
    for (auto &entry : m_entries) {
        if (entry.first == role) {
            entry.second = value;
            return;
        }
    }
    m_entries.append({role, value});
}

void PathMap::remove(Path role)
{
    // A role removed and inserted again moves to the end.
    m_entries.removeIf([role](const auto &entry) { return entry.first == role; });
}

QList<Path> PathMap::keys() const
{
    QList<Path> result;
    for (const auto &entry : m_entries)
        result.append(entry.first);
    return result;
}
