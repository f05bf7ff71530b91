#pragma once

#include <QObject>

#include <chrono>
#include <functional>

// Keeps the window alive while a blocking call runs on the UI thread: the call asks
// for idle(), which processes the pending window events, at least every idleTimeOut.
// The window owns one; without it, waiting calls process nothing.
class AntiFreeze : public QObject {
    Q_OBJECT
public:
    explicit AntiFreeze(QObject *parent = nullptr);
    ~AntiFreeze() override;

    static constexpr std::chrono::milliseconds idleTimeOut{250};

    // Processes the pending window events if an anti-freeze is active and the caller
    // runs on the UI thread; does nothing otherwise.
    static void idle();

private:
    static AntiFreeze *active_;
};
