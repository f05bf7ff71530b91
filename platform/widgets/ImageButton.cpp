/*
 * Draws one image of a shared ImageList, centred in the button and in the Active icon mode while
 * the button is pressed, and turns the widget's enter and leave events into signals.
 */
#include "platform/widgets/ImageButton.h"

#include "platform/widgets/ImageList.h"

#include <QPainter>

ImageButton::ImageButton(QWidget *parent) : QAbstractButton(parent) {
    // The button never takes focus.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

void ImageButton::setImages(const ImageList *images) {
    images_ = images;
    update();
}

void ImageButton::setImageIndex(int index) {
    imageIndex_ = index;
    update();
}

QSize ImageButton::sizeHint() const {
    // The hint is the fixed image size, 16 by 16, whatever the index.
    return {ImageList::imageSize, ImageList::imageSize};
}

void ImageButton::enterEvent(QEnterEvent *event) {
    QAbstractButton::enterEvent(event);
    emit mouseEntered();
}

void ImageButton::leaveEvent(QEvent *event) {
    QAbstractButton::leaveEvent(event);
    emit mouseLeft();
}

void ImageButton::paintEvent(QPaintEvent *) {
    // images_ is a QPointer, so it is null both before setImages and after the list is destroyed,
    // and nothing is drawn then.
    if (images_ == nullptr) {
        return;
    }
    QPainter painter(this);
    // An index outside the list gives an empty icon, so the default index -1 paints nothing.
    const QIcon image = images_->icon(imageIndex_);
    image.paint(&painter, rect(), Qt::AlignCenter, isDown() ? QIcon::Active : QIcon::Normal);
}
