#include "platform/http/Utf8Boundary.h"

namespace {

// The length of the sequence that a valid UTF-8 lead byte starts; 0 for anything else.
int sequenceLength(char byte) {
    const auto b = static_cast<unsigned char>(byte);
    if (b >= 0xC2 && b <= 0xDF) {
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        return 4;
    }
    return 0;
}

} // namespace

bool Utf8Boundary::isContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

qsizetype Utf8Boundary::incompleteTail(const char *data, qsizetype size) {
    // A sequence is at most four bytes long: only a lead byte among the last three
    // can want bytes beyond the end.
    for (qsizetype i = size - 1; i >= 0 && i >= size - 3; --i) {
        if (!isContinuation(data[i])) {
            return sequenceLength(data[i]) > size - i ? size - i : 0;
        }
    }
    return 0;
}
