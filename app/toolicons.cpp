#include "app/toolicons.h"

#include <QPainter>
#include <QPixmap>

#include "app/camtoolbaricon.h"

QIcon createIconForTool(const QString& key)
{
    const QIcon machining = camToolbarIcon(key);
    if (!machining.isNull())
        return machining;
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    return QIcon(pixmap);
}
