#pragma once

#include <QString>

#include <functional>

// The application's default error report: an error that an event handler could not
// deal with is shown to the user in a message box captioned with the application's
// title, and the program goes on running.
class ErrorReport {
public:
    using Presenter = std::function<void(const QString &caption, const QString &text)>;

    static void show(const QString &text);

    // Replaces the message box, so that tests can see reports without a modal box;
    // an empty presenter restores the box. Returns the presenter that was in place.
    static Presenter setPresenter(Presenter presenter);
};
