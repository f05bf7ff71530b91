#pragma once

// Starts the workbench: the application object, the main window and the message
// loop; returns the process's exit code once the main window has closed.
int runProgram(int argc, char *argv[]);

// Creates the main window into the global mainForm.
void createMainForm();

// Frees the main window and everything it owns.
void destroyMainForm();

// Ends what may still run once the message loop is over, for good: no worker hands
// anything to the UI thread any more, running transfers end, and the main window goes.
void finishProgram();
