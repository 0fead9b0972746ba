/*
 * Runs the interface picker in its plain and its optional string form against a fake network.
 * FakeNetwork hands the monitor one callback that reads the current list and one that registers
 * for changes. A change made by set() is reported from a helper thread and reaches the combo box
 * through the event loop, so the tests wait with waitUntil() before they look at the rows. Choices
 * go the other way, from the activated signal through the binding into a local variable.
 */
#include "UI/Settings/NetworkInterfacePicker.h"

#include "UI/Settings/InterfaceMonitor.h"
#include "support/TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace quorvel::test {
namespace {

NetworkInterface ethernet() { return {QStringLiteral("en0"), QStringLiteral("Ethernet"), {QStringLiteral("192.168.1.20")}}; }
NetworkInterface ipv6Only() { return {QStringLiteral("en1"), QStringLiteral("Wi-Fi"), {QStringLiteral("2001:db8::1")}}; }

// The machine's interfaces as the test sets them, and a watch the test fires from another thread.
struct FakeNetwork {
  std::mutex mutex;
  QList<NetworkInterface> current;
  std::function<void()> changed;
  std::atomic<int> reads{0};
  // Weak, so the fake does not keep the watch alive itself: it expires once the monitor has let go
  // of the handle.
  std::weak_ptr<void> handle;

  InterfaceMonitor* makeMonitor() {
    return new InterfaceMonitor(
        [this] {
          ++reads;
          std::lock_guard lock(mutex);
          return current;
        },
        [this](std::function<void()> onChange) {
          changed = std::move(onChange);
          auto watch = std::make_shared<int>(0);
          handle = watch;
          return std::shared_ptr<void>(watch);
        });
  }
  // A monitor must have registered its callback first, as calling an empty std::function throws.
  void set(QList<NetworkInterface> interfaces) {
    {
      // The inner scope frees the mutex before changed() runs. If the callback read the list
      // directly while the lock was held, it would block and join() would never return.
      std::lock_guard lock(mutex);
      current = std::move(interfaces);
    }
    std::thread([this] { changed(); }).join();  // reported off the main thread
  }
};

QStringList texts(const QComboBox& combo) {
  QStringList list;
  for (int i = 0; i < combo.count(); ++i) list.append(combo.itemText(i));
  return list;
}

TEST(NetworkInterfacePicker, ListsTheInterfacesAndFollowsChangesWhileShown) {
  FakeNetwork network;
  network.current = {ethernet(), ipv6Only()};
  QString selection;
  NetworkInterfacePicker picker(QStringLiteral("Network Interface"),
                                Binding<QString>([&] { return selection; }, [&](const QString& s) { selection = s; }),
                                network.makeMonitor());
  EXPECT_EQ(picker.accessibleName(), QStringLiteral("Network Interface"));
  // The Wi-Fi row has no address in brackets because its only address is IPv6.
  EXPECT_EQ(texts(picker), (QStringList{QStringLiteral("All Interfaces"), QStringLiteral("Ethernet (192.168.1.20)"),
                                        QStringLiteral("Wi-Fi")}));
  // Emitted by hand because activated reports a user's choice and is not sent when code sets the
  // index.
  emit picker.activated(2);
  EXPECT_EQ(selection, QStringLiteral("en1"));

  QSignalSpy changes(picker.monitor(), &InterfaceMonitor::interfacesChanged);
  network.set({ethernet()});
  ASSERT_TRUE(waitUntil([&] { return picker.count() == 3 && picker.itemText(1) == QStringLiteral("Ethernet (192.168.1.20)") &&
                                     picker.itemText(2) == QStringLiteral("en1"); }));
  // The chosen interface went away: it stays stored and shown by its name.
  EXPECT_EQ(selection, QStringLiteral("en1"));
  EXPECT_EQ(picker.currentText(), QStringLiteral("en1"));

  const int before = changes.count();
  const int readsBefore = network.reads;
  network.set({ethernet()});  // nothing changed
  // The read count proves that the monitor has looked again. Without this wait the signal count
  // could be compared before the report was handled, and would match for the wrong reason.
  ASSERT_TRUE(waitUntil([&] { return network.reads > readsBefore; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(changes.count(), before);

  emit picker.activated(0);
  EXPECT_EQ(selection, QString());
  // With all interfaces chosen no missing interface has to be kept as a row, so an empty list
  // leaves one row, not two.
  network.set({});
  ASSERT_TRUE(waitUntil([&] { return picker.count() == 1; }));
  EXPECT_EQ(picker.currentText(), QStringLiteral("All Interfaces"));
}

TEST(NetworkInterfacePicker, TheOptionalFormStoresNoneForAllInterfaces) {
  FakeNetwork network;
  network.current = {ethernet()};
  std::optional<QString> selection = QString();  // a stored empty text reads as all interfaces
  auto binding = Binding<std::optional<QString>>([&] { return selection; },
                                                 [&](const std::optional<QString>& s) { selection = s; });
  {
    OptionalNetworkInterfacePicker picker(QStringLiteral("Network Interface"), binding, network.makeMonitor());
    EXPECT_EQ(picker.currentText(), QStringLiteral("All Interfaces"));
    emit picker.activated(1);
    EXPECT_EQ(selection, QStringLiteral("en0"));
    emit picker.activated(0);
    EXPECT_EQ(selection, std::nullopt);
    EXPECT_FALSE(network.handle.expired());
  }
  // Releasing the picker releases its monitor, which stops watching.
  EXPECT_TRUE(network.handle.expired());
}

}  // namespace
}  // namespace quorvel::test
