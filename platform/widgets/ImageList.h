#pragma once

#include <QIcon>
#include <QObject>

#include <vector>

// The program's image list: the 16 x 16 icons that every control takes its images
// from, by index. The images live in the resources as :/icons/imageN.png.
class ImageList : public QObject {
    Q_OBJECT
public:
    explicit ImageList(QObject *parent = nullptr);

    int count() const { return static_cast<int>(icons_.size()); }
    // The image at the index, or an empty icon for an index outside the list.
    QIcon icon(int index) const;

    static constexpr int imageSize = 16;

private:
    std::vector<QIcon> icons_;
};
