#pragma once

#include <QtGlobal>

// Where UTF-8 bytes may be cut so that Qt's decoder without state makes of the parts
// exactly the text it makes of the whole, U+FFFD for invalid bytes included. That
// decoder turns every byte of an invalid or incomplete sequence into U+FFFD and goes
// on at the next byte, so a cut before any byte that is no continuation byte is safe
// (such a byte never lies inside a valid sequence), and so is a cut after a sequence
// that is complete or already invalid.
class Utf8Boundary {
public:
    static bool isContinuation(char byte);

    // How many bytes at the end of data (0 to 3) begin a sequence that the bytes after
    // them may still complete: data may be cut before them, not after.
    static qsizetype incompleteTail(const char *data, qsizetype size);
};
