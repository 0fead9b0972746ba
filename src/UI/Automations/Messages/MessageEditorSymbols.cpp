#include "UI/Automations/Messages/MessageEditorSymbols.h"

#include "UI/Icons/SymbolSet.h"

// Registers our symbols beside the shared ones (a static library drops unreferenced resources).
static void initMessageEditorSymbols() { Q_INIT_RESOURCE(MessageEditorSymbols); }

namespace quorvel {

QIcon messageEditorSymbol(const QString& name, const QColor& color, int size) {
  static const bool registered = [] {
    initMessageEditorSymbols();
    return true;
  }();
  (void)registered;
  return SymbolSet::icon(name, color, size);
}

}  // namespace quorvel
