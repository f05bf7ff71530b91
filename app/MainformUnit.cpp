#include "app/MainformUnit.h"

#include "ui_MainformUnit.h"

QPointer<TmainForm> mainForm;

TmainForm::TmainForm(QWidget *parent) : QMainWindow(parent), ui(new Ui::TmainForm) {
    mainForm = this;
    ui->setupUi(this);
    FormCreate();
}

TmainForm::~TmainForm() { FormDestroy(); }

void TmainForm::FormCreate() {}

void TmainForm::FormDestroy() {}

void TmainForm::PageControl1Change() {}

void TmainForm::MenuItem1Click() {}

void TmainForm::MenuItem12Click() { close(); }

void TmainForm::MenuItem7Click() {}

void TmainForm::appHook() {}

void TmainForm::setRestResponse(int, const QString &) {}
