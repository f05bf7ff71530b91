#pragma once

#include "platform/ContainerUnit.h"

// A page of a page control; its children are placed by edge alignment.
class TabSheet : public Container {
    Q_OBJECT
public:
    explicit TabSheet(QWidget *parent = nullptr);
};
