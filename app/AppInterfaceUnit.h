#pragma once

#include <QString>

class Frame;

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
    // The tab position of the REST panel now, or -1 when it is in no REST tab: the
    // position to deliver an answer at, found when the answer is there.
    static int classRestPositionOf(const Frame *panel);
};
