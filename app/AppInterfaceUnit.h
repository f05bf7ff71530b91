#pragma once

#include <QString>

// The entry through which request workers reach the main window.
class IAppInterface {
public:
    virtual ~IAppInterface() = default;
    virtual void appHook() = 0;
    // Puts a response text into the views of the REST panel at the tab position.
    virtual void setRestResponse(int position, const QString &text) = 0;
};

// Forwards both operations to the main window. It keeps no state, so the delivery
// can also be made without an object, through classSetRestResponse; the interface
// operation is the same routine.
class TAppInterface final : public IAppInterface {
public:
    void appHook() override;
    void setRestResponse(int position, const QString &text) override;

    static void classSetRestResponse(int position, const QString &text);
};
