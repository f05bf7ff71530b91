#pragma once

#include "platform/widgets/Container.h"

// A panel: a container with a raised bevel (unless its layout turns the frame off)
// that shows its caption centred where no child covers it.
class Panel : public Container {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
public:
    explicit Panel(QWidget *parent = nullptr);

    QString caption() const { return caption_; }
    void setCaption(const QString &caption);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString caption_;
};
