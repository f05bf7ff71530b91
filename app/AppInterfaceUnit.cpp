#include "app/AppInterfaceUnit.h"

#include "app/MainformUnit.h"

void TAppInterface::appHook() {
    if (mainForm != nullptr) {
        mainForm->appHook();
    }
}

void TAppInterface::setRestResponse(int position, const QString &text) {
    classSetRestResponse(position, text);
}

void TAppInterface::classSetRestResponse(int position, const QString &text) {
    if (mainForm != nullptr) {
        mainForm->setRestResponse(position, text);
    }
}
