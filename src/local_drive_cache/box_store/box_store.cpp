/*
 * Maps lower-cased names to open boxes, so that repeated openings share one Box. openBox looks in
 * the map before it needs a home folder, and closeBox takes the box out before closing it. Callers
 * may still hold a box, so closing is an explicit call rather than left to the last owner.
 */
#include "box_store.h"

BoxStore::~BoxStore()
{
    for (const auto &box : std::as_const(m_open))
        box->close();
}

void BoxStore::setHomeFolder(const QString &folder)
{
    m_home = folder;
    // A home folder given with one trailing separator names the same folder.
    if (m_home.endsWith(QLatin1Char('\\')) ||
        (m_home.size() > 1 && m_home.endsWith(QLatin1Char('/'))))
        m_home.chop(1);
}

std::shared_ptr<Box> BoxStore::openBox(const QString &name, QString *error, Box::OpenReport *report)
{
    const QString key = name.toLower();
    if (const auto open = m_open.value(key))
        return open;
    if (m_home.isEmpty()) {
        if (error)
            *error = QStringLiteral("cannot open box \"%1\": no home folder is set").arg(key);
        if (report)
            *report = Box::OpenReport{.failure = Box::OpenFailure::other};
        return nullptr;
    }
    std::shared_ptr<Box> box = Box::open(m_home, key, error, report);
    // A failed opening is not remembered; the next call tries again.
    if (box)
        m_open.insert(key, box);
    return box;
}

void BoxStore::closeBox(const QString &name)
{
    if (const std::shared_ptr<Box> box = m_open.take(name.toLower()))
        box->close();
}
