/*
 * Forwards worker calls to the main window through the global mainForm pointer, and does nothing
 * while no window exists.
 */
#include "app/AppInterfaceUnit.h"

#include "app/MainformUnit.h"
#include "app/RequestSectionUnit.h"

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

int TAppInterface::classRestPositionOf(const Frame *panel) {
    if (mainForm == nullptr) {
        return -1;
    }
    // indexOf gives -1 for a panel that is in no REST tab, so both of the failing cases return the
    // same value.
    return static_cast<int>(mainForm->restSection().frames().indexOf(panel));
}
