#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quorvel"));
  QApplication::setOrganizationName(QStringLiteral("Quorvel"));
  QApplication::setOrganizationDomain(QStringLiteral("quorvel.com"));
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Quorvel"));
  window.resize(1000, 700);
  window.show();
  return QApplication::exec();
}
