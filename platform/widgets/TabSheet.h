#pragma once

#include "platform/widgets/Container.h"

// A page of a page control; its children are placed by edge alignment.
class TabSheet : public Container {
    Q_OBJECT
public:
    explicit TabSheet(QWidget *parent = nullptr);
};
