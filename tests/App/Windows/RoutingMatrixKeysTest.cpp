// The routing matrix window driven from the keyboard, its effect read back through the local API.
#include "ApplicationFixture.h"
#include "UI/Shell/SceneIdentifiers.h"
#include "UI/Sidebar/GroupMatrixGridView.h"
#include "UI/Sidebar/MatrixGridView.h"
#include "support/FreePort.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTableWidget>
#include <QTcpSocket>
#include <QTest>

#include <future>

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

// GET `path` from the local API on loopback, from a thread of its own while this one keeps the
// application's main loop running (the API answers from it); the JSON body, empty on no answer.
QJsonObject apiGet(std::uint16_t port, const QByteArray& path) {
  auto answer = std::async(std::launch::async, [port, path] {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000)) return QByteArray();
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray response;
    while (socket.waitForReadyRead(20000)) response += socket.readAll();
    return response;
  });
  waitUntil([&] { return answer.wait_for(0s) == std::future_status::ready; }, 60s);
  const QByteArray response = answer.get();
  return QJsonDocument::fromJson(response.mid(response.indexOf("\r\n\r\n") + 4)).object();
}

// The group as the local API reports it: its name and its members' ids.
std::pair<QString, QStringList> groupThroughApi(std::uint16_t port, const QUuid& id) {
  const QJsonObject body = apiGet(port, "/api/v1/groups/" + id.toString(QUuid::WithoutBraces).toLatin1());
  const QJsonObject group = body.value(QStringLiteral("data")).toObject();
  QStringList members;
  for (const auto& member : group.value(QStringLiteral("channelIds")).toArray()) members.append(member.toString().toLower());
  return {group.value(QStringLiteral("name")).toString(), members};
}

QString lower(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toLower(); }

// Return (or Enter) ends the renaming of a group in the matrix and does nothing else: the cell
// the keyboard was on keeps its state, whether the channel was a member or not, time after time.
TEST(RoutingMatrixKeys, ReturnEndsARenameWithoutTogglingTheFocusedCell) {
  Application a(true);
  const std::uint16_t port = freePort();
  a.data().setApiAuthEnabled(false);
  a.data().setApiPort(port);
  a.data().setApiEnabled(true);
  ASSERT_TRUE(waitUntil([&] { return !apiGet(port, "/api/v1/ping").isEmpty(); }, 60s)) << "the local API did not answer";

  const QUuid first = a.addChannel(QStringLiteral("Lectern"));
  const QUuid second = a.addChannel(QStringLiteral("Aisle"));
  CommunicationGroup group(QUuid::createUuid());
  group.name = QStringLiteral("Panel");
  group.channels = {first};
  a.data().modifyConfiguration([&](SessionConfiguration& configuration) { configuration.add(group); });

  QWidget* window = a.windows().openWindow(Scenes::kMatrix, std::nullopt);
  ASSERT_TRUE(window);
  ASSERT_TRUE(bringToFront(window));
  auto* picker = window->findChild<QComboBox*>(QStringLiteral("tabPicker"));
  ASSERT_TRUE(picker);
  picker->setCurrentIndex(1);
  GroupMatrixGridView* groups = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (groups = window->findChild<GroupMatrixGridView*>()) && groups->isVisible(); }));
  QTableWidget* table = groups->grid()->table();

  struct Case {
    int column;  // the cell the keyboard is on: 0 is a member, 1 is not
    Qt::Key key;
    const char* name;
  };
  const Case cases[] = {{1, Qt::Key_Return, "Choir"}, {0, Qt::Key_Return, "Chorus"}, {1, Qt::Key_Enter, "Quartet"},
                        {0, Qt::Key_Enter, "Trio"}, {1, Qt::Key_Return, "Duo"}};
  for (const Case& c : cases) {
    // Onto the cell by keyboard, from the grid's first cell.
    table->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == table; }));
    table->setCurrentCell(0, 0, QItemSelectionModel::NoUpdate);
    for (int step = 0; step < c.column; ++step) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    ASSERT_EQ(table->currentColumn(), c.column);

    // A double click on the group's header opens its name field; the rest is typed.
    QHeaderView* rows = table->verticalHeader();
    const QPoint header(rows->viewport()->width() / 2, rows->sectionViewportPosition(0) + rows->sectionSize(0) / 2);
    QTest::mouseDClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, header);
    QLineEdit* editor = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
      return editor && editor->objectName() == QLatin1String("rowNameEditor");
    })) << "no name field has the keyboard after a double click on the header";
    editor->selectAll();
    QTest::keyClicks(editor, QString::fromLatin1(c.name));
    QTest::keyClick(QApplication::focusWidget(), c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

    // The API answers from the main loop, after anything the key queued there.
    const auto [name, members] = groupThroughApi(port, group.id);
    EXPECT_EQ(name, QString::fromLatin1(c.name));
    EXPECT_EQ(members, QStringList{lower(first)})
        << "renamed to " << c.name << " with the keyboard on " << (c.column == 0 ? "a member" : "a channel not in it")
        << ", the members became " << members.join(QStringLiteral(", ")).toStdString();
    EXPECT_FALSE(members.contains(lower(second)));
  }
  window->close();
}

}  // namespace
}  // namespace quorvel::test
