#include "UI/Automations/Messages/OSCAddressPatternHelp.h"

namespace quorvel {
QUrl OSCAddressPatternHelp::documentationUrl() { return QUrl(QStringLiteral("https://quorvel.com/docs/osc")); }
OSCAddressPatternHelp::OSCAddressPatternHelp(std::function<void(const QUrl&)> openUrl, QWidget* parent)
    : QToolButton(parent), openUrl_(std::move(openUrl)) {}
bool OSCAddressPatternHelp::isPresented() const { return false; }
void OSCAddressPatternHelp::setPresented(bool) {}
bool OSCAddressPatternHelp::eventFilter(QObject* watched, QEvent* event) { return QToolButton::eventFilter(watched, event); }
void OSCAddressPatternHelp::buildPopover() {}
}  // namespace quorvel
