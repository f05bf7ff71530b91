#pragma once

class QLineEdit;

// The address fields of the request panels hold at most longestText characters. A
// line edit lays out and keeps an undo step for every character it holds, so a field
// of a hundred thousand characters stalls the window on each paste and keystroke;
// the limit keeps every edit quick, and lies far above the request lines that
// servers commonly accept (about 8 KB).
namespace AddressField {

inline constexpr int longestText = 16384;

// Sets the field's limit. A paste or a drop that would take the field past it is
// refused whole, with a one-line error report, rather than cut short.
void limit(QLineEdit *field);

} // namespace AddressField
