#pragma once

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <memory>

namespace Ui {
class TmainForm;
}
class AntiFreeze;
class Frame;
class ImageList;
class RequestSection;
class TAppInterface;
class TappDelegate;

// The program's one top-level window: the section strip with the REST, GraphQL and
// Realtime request sections, Docs and Setting, the menus and the status bar.
class TmainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TmainForm(QWidget *parent = nullptr);
    ~TmainForm() override;

    void appHook();
    // Writes a response text into both views of the REST panel at the tab position;
    // a position that no longer exists drops the text.
    void setRestResponse(int position, const QString &text);
    void updateAllControls();

    RequestSection &restSection() const { return *sections_[rest]; }
    RequestSection &graphqlSection() const { return *sections_[graphql]; }
    RequestSection &realtimeSection() const { return *sections_[realtime]; }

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

    void removeButtons_OnClick(QObject *Sender);
    void removeButtons_OnMouseEnter(QObject *Sender);
    void removeButtons_OnMouseLeave(QObject *Sender);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    enum SectionIndex { rest, graphql, realtime, sectionCount };

    void placeAtDesktopCentre();
    void createSections();
    RequestSection &sectionOfCloseTag(int tag) const;
    void closeTabOf(RequestSection &section, Frame *panel);
    void closeTabWhenFree(RequestSection &section, Frame *panel);

    std::unique_ptr<Ui::TmainForm> ui;
    ImageList *iconImageList;
    AntiFreeze *IdAntiFreeze1;
    std::array<std::unique_ptr<RequestSection>, sectionCount> sections_;
    std::unique_ptr<TAppInterface> appInterface;
    TappDelegate *appDelegate = nullptr;
};

// The one main window; set before its layout is read.
extern QPointer<TmainForm> mainForm;
