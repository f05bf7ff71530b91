#pragma once

#include <QString>

// Whether the process can spare what one more transfer takes: a reserve of file
// descriptors for the rest of the program (the toolkit aborts when it cannot have one
// for a thread it starts), and fewer than maxThreads threads. Empty when it can, else
// one line that says what is short.
QString processResourceShortage(int maxThreads);
