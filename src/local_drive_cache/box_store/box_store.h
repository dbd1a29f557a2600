#pragma once

#include "box.h"

#include <QHash>
#include <QString>
#include <memory>

// The named boxes of the cache. Names are lower-cased; within the process there is one open
// box per name, and opening an open name returns it. Boxes opened after setHomeFolder() keep
// their files in that folder; boxes already open keep theirs.
class BoxStore
{
public:
    BoxStore() = default;
    ~BoxStore();
    BoxStore(const BoxStore &) = delete;
    BoxStore &operator=(const BoxStore &) = delete;

    void setHomeFolder(const QString &folder);
    QString homeFolder() const { return m_home; }

    // The open box of that name, or nothing with `error` set (and the report's `failure`). The
    // report is filled only by an opening, not for a box already open.
    [[nodiscard]] std::shared_ptr<Box> openBox(const QString &name, QString *error,
                                               Box::OpenReport *report = nullptr);
    bool isOpen(const QString &name) const { return m_open.contains(name.toLower()); }
    // Closes the box and forgets it; a holder of the box sees it closed.
    void closeBox(const QString &name);

private:
    QString m_home;
    QHash<QString, std::shared_ptr<Box>> m_open;
};
