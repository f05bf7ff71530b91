#pragma once

// Starts the workbench: the application object, the main window and the message
// loop; returns the process's exit code once the main window has closed.
int runProgram(int argc, char *argv[]);

// Creates the main window into the global mainForm.
void createMainForm();

// Ends what may still run once the message loop is over: no worker hands anything
// to the UI thread any more, and the main window goes.
void finishProgram();
