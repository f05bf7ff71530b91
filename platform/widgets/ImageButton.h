#pragma once

#include <QAbstractButton>
#include <QPointer>

class ImageList;

// A small button that shows one image of an image list, chosen by index, and tells
// when the mouse enters and leaves it. It carries an integer Tag for its owner.
class ImageButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(int Tag READ tag WRITE setTag)
    Q_PROPERTY(int imageIndex READ imageIndex WRITE setImageIndex)
public:
    explicit ImageButton(QWidget *parent = nullptr);

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    void setImages(const ImageList *images);
    int imageIndex() const { return imageIndex_; }
    void setImageIndex(int index);

    QSize sizeHint() const override;

signals:
    void mouseEntered();
    void mouseLeft();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<const ImageList> images_;
    int imageIndex_ = -1;
    int tag_ = 0;
};
