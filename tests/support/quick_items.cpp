#include "quick_items.h"

#include <QQuickItem>

QQuickItem *findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &matches)
{
    if (matches(root))
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, matches))
            return found;
    return nullptr;
}

QQuickItem *findItem(QQuickItem *root, const QString &objectName)
{
    return findItem(root,
                    [&objectName](QQuickItem *item) { return item->objectName() == objectName; });
}
