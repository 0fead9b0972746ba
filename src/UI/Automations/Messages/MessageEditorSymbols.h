#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace quorvel {

// A symbol of the shared symbol set, the message editors' own symbols ("info.circle", "book")
// included. A null icon for an unknown name.
QIcon messageEditorSymbol(const QString& name, const QColor& color, int size = 16);

}  // namespace quorvel
