/*
 * Creates the single TappDelegate on the first request, and clears the global pointer when that
 * same instance is deleted.
 */
#include "app/AppDelegateUnit.h"

TappDelegate *appDelegateInstance = nullptr;

TappDelegate *TappDelegate::getInstance() {
    if (appDelegateInstance == nullptr) {
        appDelegateInstance = new TappDelegate();
    }
    return appDelegateInstance;
}

TappDelegate::~TappDelegate() {
    if (appDelegateInstance == this) {
        appDelegateInstance = nullptr;
    }
}
