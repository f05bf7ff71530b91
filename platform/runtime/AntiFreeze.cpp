/*
 * idle() processes pending window events only while an instance is active and only on the
 * application's thread.
 */
#include "platform/runtime/AntiFreeze.h"

#include <QCoreApplication>
#include <QThread>

AntiFreeze *AntiFreeze::active_ = nullptr;

AntiFreeze::AntiFreeze(QObject *parent) : QObject(parent) {
    active_ = this;
}

AntiFreeze::~AntiFreeze() {
    // An older instance going away leaves a newer one active.
    if (active_ == this) {
        active_ = nullptr;
    }
}

void AntiFreeze::idle() {
    if (active_ != nullptr && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}
