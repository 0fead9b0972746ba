#include "UI/Automations/Messages/OSCArgumentEditor.h"

namespace quorvel {
OSCArgumentEditor::OSCArgumentEditor(Binding<OSCArgument> argument, QWidget* parent)
    : QWidget(parent), argument_(std::move(argument)), type_(new QComboBox(this)), int_(nullptr), float_(nullptr),
      string_(nullptr), bool_(nullptr) {}
void OSCArgumentEditor::refresh() {}
void OSCArgumentEditor::typeChosen(int) {}
void OSCArgumentEditor::commitNumber(QLineEdit*) {}
}  // namespace quorvel
