#pragma once

#include "Data/AttributedText.h"

#include <QByteArray>

namespace quorvel {

// Writes attributed text as RTF 1.x: one font (the system sans-serif), a colour table of
// the runs' colours, line breaks as paragraph breaks, every character outside ASCII as a
// Unicode escape, so the file is plain 7-bit text. Control characters other than line
// breaks and tabs are left out.
QByteArray writeRtf(const AttributedText& text);

}  // namespace quorvel
