#pragma once

#include <QApplication>

// The application object. Its title captions the default error report, and every
// error that escapes an event handler ends there instead of ending the program.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);

    static constexpr const char *title = "quorin";

    bool notify(QObject *receiver, QEvent *event) override;
};
