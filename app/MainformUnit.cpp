#include "app/MainformUnit.h"

#include "ui_MainformUnit.h"

#include <QGuiApplication>
#include <QScreen>

QPointer<TmainForm> mainForm;

TmainForm::TmainForm(QWidget *parent) : QMainWindow(parent), ui(new Ui::TmainForm) {
    mainForm = this;
    ui->setupUi(this);
    placeAtDesktopCentre();
    FormCreate();
}

TmainForm::~TmainForm() { FormDestroy(); }

void TmainForm::placeAtDesktopCentre() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        move(screen->virtualGeometry().center() - rect().center());
    }
}

void TmainForm::FormCreate() {}

void TmainForm::FormDestroy() {}

void TmainForm::PageControl1Change() {}

void TmainForm::MenuItem1Click() {}

void TmainForm::MenuItem12Click() { close(); }

void TmainForm::MenuItem7Click() {}

void TmainForm::appHook() {}

void TmainForm::setRestResponse(int, const QString &) {}

void TmainForm::restPageControl_Resize() {}

void TmainForm::graphqlPageControl_Resize() {}

void TmainForm::realtimePageControl_Resize() {}

void TmainForm::addFrameButton_OnClick() {}
