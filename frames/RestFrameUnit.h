#pragma once

#include "platform/widgets/Frame.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Ui {
class TrestFrame;
}
class HttpCancel;
class HttpComponent;

// The request panel of the REST section: the method selector, the address field and
// the "Send" and "Save" toggles on top, the request pages below, and under a splitter
// the response pages with the "JSON" and "Raw" views. Its controls are reached by
// their object names. It keeps the chosen method as commandIndex: the position of
// the selector's text in the method list, or -1 when the text names no method.
class TrestFrame : public Frame {
    Q_OBJECT
    Q_PROPERTY(int commandIndex READ commandIndex WRITE setCommandIndex)
public:
    explicit TrestFrame(QWidget *parent = nullptr);
    ~TrestFrame() override;

    int commandIndex() const { return commandIndex_; }
    void setCommandIndex(int index) { commandIndex_ = index; }

    // Puts a response text into the "JSON" view and then into the "Raw" view.
    void showResponse(const QString &text);

    // Whether the send of that number is this panel's newest: only its answer is shown.
    bool isNewestSend(std::uint64_t sendNumber) const { return sendNumber == sendsMade_; }
    // The worker of this panel's running send has ended its transfer: the newest send
    // still waiting, if any, starts now.
    void sendEnded();

    // A panel is busy while its "Save" handler runs, the fetch and what follows it:
    // it must not be destroyed then.
    bool isBusy() const override { return saveCalls_ > 0; }
    // Ends the running "Save" fetch at once, without a report.
    void stopWaiting() override;

    // The one address that every "Save" fetch gets; tests point it elsewhere.
    static QString saveAddress();
    static void setSaveAddress(const QString &address);

public slots:
    void restCommandComboBox_OnChange();
    void FrameClick();
    void IdHTTP1Connected();
    void rawMemo_Change();
    void TabSheet19ContextPopup();
    void sendToggleBox_Change();
    void ToggleBox4Change();

private:
    struct WaitingSend {
        QString address;
        int commandIndex = 0;
        std::uint64_t number = 0;
    };

    void fetchIntoRawView();
    void startWaitingSend();
    void endRunningSend();

    std::unique_ptr<Ui::TrestFrame> ui;
    int commandIndex_ = 0;
    // The "Save" fetch's own client, a child of the panel.
    HttpComponent *IdHTTP1;
    // The "Save" handler's calls on the stack: a change of the toggle during the fetch
    // runs the handler once more inside it.
    int saveCalls_ = 0;
    std::uint64_t sendsMade_ = 0;
    // At most one worker of this panel runs, whatever the rate of clicks: a newer send
    // ends the running transfer and waits here until its worker has let go of it.
    std::optional<WaitingSend> waitingSend_;
    // The cancel of the running worker's transfer; expired once that worker is gone,
    // also when it ended without telling.
    std::weak_ptr<HttpCancel> runningSend_;
};
