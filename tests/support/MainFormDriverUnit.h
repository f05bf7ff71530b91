#pragma once

#include <QString>

class TrestFrame;

// What the tests of the main window do to it as a user would, and what they read back
// of the REST section. All of it works on the window in mainForm.
namespace mainFormDriver {

// Creates the main window and waits until it is on screen; false if it never showed.
[[nodiscard]] bool showNewMainForm();

TrestFrame *restPanel(int position);
// The text of the "JSON" or the "Raw" view of the REST panel at the position.
QString restJsonText(int position);
QString restRawText(int position);
// Puts the text into both views of the REST panel at the position, as typed by a user.
void setRestViews(int position, const QString &text);

// Clicks the REST "+" so many times.
void addRestTabs(int count);
// Clicks the close button of the REST tab at the position.
void closeRestTab(int position);

} // namespace mainFormDriver
