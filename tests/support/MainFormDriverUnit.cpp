/*
 * Drives the main window in mainForm the way a user would and reads the REST section back. Helpers
 * find a REST panel by its position among the section's frames. They read or write its two text
 * views through the "plainText" property, and press the add and close buttons with simulated left
 * clicks. Every function needs mainForm to exist, and each position must name an existing panel or
 * tab.
 */
#include "tests/support/MainFormDriverUnit.h"

#include "app/MainformUnit.h"
#include "app/ProgramUnit.h"
#include "app/RequestSectionUnit.h"
#include "frames/RestFrameUnit.h"
#include "platform/widgets/ImageButton.h"

#include <QPushButton>
#include <QTest>

namespace mainFormDriver {

namespace {

// Searches the panel's descendants by object name; callers use the result without a check, so the
// named child must exist.
QWidget *restView(int position, const char *name) {
    return restPanel(position)->findChild<QWidget *>(QString::fromLatin1(name));
}

} // namespace

bool showNewMainForm() {
    createMainForm();
    mainForm->show();
    return QTest::qWaitForWindowExposed(mainForm);
}

TrestFrame *restPanel(int position) {
    // The cast assumes that every frame of the REST section is a TrestFrame.
    return static_cast<TrestFrame *>(mainForm->restSection().frames()[position]);
}

QString restJsonText(int position) {
    return restView(position, "jsonMemo_")->property("plainText").toString();
}

QString restRawText(int position) {
    return restView(position, "rawMemo_")->property("plainText").toString();
}

void setRestViews(int position, const QString &text) {
    // Both views get the same text, so a test can read either one back afterwards.
    for (const char *name : {"jsonMemo_", "rawMemo_"}) {
        restView(position, name)->setProperty("plainText", text);
    }
}

void addRestTabs(int count) {
    for (int i = 0; i < count; ++i) {
        QTest::mouseClick(mainForm->restSection().controls().addButton, Qt::LeftButton);
    }
}

void closeRestTab(int position) {
    QTest::mouseClick(mainForm->restSection().removeButtons()[static_cast<size_t>(position)],
                      Qt::LeftButton);
}

} // namespace mainFormDriver
