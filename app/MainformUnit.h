#pragma once

#include <QMainWindow>
#include <QPointer>

#include <memory>

namespace Ui {
class TmainForm;
}

// The program's one top-level window.
class TmainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TmainForm(QWidget *parent = nullptr);
    ~TmainForm() override;

    void appHook();
    void setRestResponse(int position, const QString &text);

public slots:
    void FormCreate();
    void FormDestroy();
    void PageControl1Change();
    void MenuItem1Click();
    void MenuItem12Click();
    void MenuItem7Click();
    void restPageControl_Resize();
    void graphqlPageControl_Resize();
    void realtimePageControl_Resize();
    void addFrameButton_OnClick();

private:
    void placeAtDesktopCentre();

    std::unique_ptr<Ui::TmainForm> ui;
};

// The one main window; set before its layout is read.
extern QPointer<TmainForm> mainForm;
