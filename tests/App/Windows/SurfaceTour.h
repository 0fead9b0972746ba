#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>

class QWidget;

namespace quorvel::test {

struct Application;

// Every window, settings page, sheet and editor of the application, opened one at a time the
// way a person reaches it, over a configuration that gives each editor something to show: a
// rule that must hold in every window is checked by visiting them all.
class SurfaceTour {
 public:
  // `surface` names what is shown; `window` is the top-level widget that shows it.
  using Visit = std::function<void(const QString& surface, QWidget* window)>;

  explicit SurfaceTour(Application& app);

  // How long the names of what `furnish` makes are.
  enum class Names { usual, long200 };

  // One of each kind of item, a keyword, an OSC destination, and an automation per trigger
  // kind whose steps hold every kind of action. Channels with colours picked black, white and
  // blue, in a group, have said something (one of them over two lines); one more channel and
  // one more destination have no name. With `long200`, every other channel, group,
  // automation, destination and configuration has a name 200 characters long, and the keyword
  // is as long.
  void furnish(Names names = Names::usual);
  // Opens each surface in turn, calls `visit` while it is up, and returns the surfaces visited.
  QStringList visitAll(const Visit& visit);

 private:
  void visitMainWindow(const Visit& visit);
  void visitUnansweredMachine(const Visit& visit);
  void visitSettings(const Visit& visit);
  void visitSheets(const Visit& visit);
  void visitSingleWindows(const Visit& visit);
  void show(const QString& surface, QWidget* window, const Visit& visit);

  Application& app_;
  QStringList visited_;
  QUuid remote_;  // the channel received from a machine that does not answer
  QUuid crew_;    // a group of the channels with picked colours
  QUuid theirs_;  // a subscription to a group another machine shares
};

}  // namespace quorvel::test
