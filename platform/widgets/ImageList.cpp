/*
 * Loads the numbered resource images in order at construction, and hands them out by index.
 */
#include "platform/widgets/ImageList.h"

#include <QFile>

ImageList::ImageList(QObject *parent) : QObject(parent) {
    // The first missing number ends the list: with image0 to image2 and image4 present, only three
    // load.
    for (int index = 0;; ++index) {
        const QString path = QStringLiteral(":/icons/image%1.png").arg(index);
        if (!QFile::exists(path)) {
            break;
        }
        icons_.emplace_back(path);
    }
}

QIcon ImageList::icon(int index) const {
    if (index < 0 || index >= count()) {
        return {};
    }
    return icons_[static_cast<size_t>(index)];
}
