#pragma once

#include "platform/ContainerUnit.h"

// A tool bar: a strip that holds tool buttons at the places its layout gives them.
class ToolBar : public Container {
    Q_OBJECT
public:
    explicit ToolBar(QWidget *parent = nullptr);
};
