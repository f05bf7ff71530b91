#pragma once

#include "platform/ContainerUnit.h"

// Base of the request panels: a borderless container built from its own layout,
// with an integer Tag that its owner uses to keep its position.
class Frame : public Container {
    Q_OBJECT
    Q_PROPERTY(int Tag READ tag WRITE setTag)
public:
    explicit Frame(QWidget *parent = nullptr);

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // A busy panel waits on something that must not be destroyed under it.
    virtual bool isBusy() const { return false; }

private:
    int tag_ = 0;
};
