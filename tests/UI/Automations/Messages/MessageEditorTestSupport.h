#pragma once

#include "Control/PatternLibrary.h"
#include "Data/DataController.h"
#include "Data/DataTestSupport.h"  // the fake device watch
#include "UI/Automations/Messages/AutomationEditorEnvironment.h"
#include "UI/Helpers/Binding.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace quorvel::test {

// A value that editors bind to, counting the writes.
template <typename T>
struct Bound {
  T value;
  int writes = 0;
  Binding<T> binding() {
    return Binding<T>([this] { return value; },
                      [this](const T& v) {
                        value = v;
                        ++writes;
                      });
  }
};

inline QStringList comboItems(const QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

// The texts of the visible labels under `root` with this object name, in creation order.
inline QStringList visibleLabels(const QWidget* root, const QString& objectName) {
  QStringList texts;
  for (const QLabel* label : root->findChildren<QLabel*>(objectName))
    if (label->isVisibleTo(root)) texts << label->text();
  return texts;
}

// A data controller on a temporary settings file and a pattern library with our own profiles.
struct MessageEditorFixture {
  QTemporaryDir dir;
  std::shared_ptr<QSettings> settings =
      std::make_shared<QSettings>(dir.filePath(QStringLiteral("Quorvel.conf")), QSettings::IniFormat);
  std::unique_ptr<DataController> data;
  std::unique_ptr<PatternLibrary> library;

  // Profiles: "Desk" (/cue/{number}/go with float and int hints, /cue/{number}/stop, /mixer/fader)
  // and "Board" (/board/go, /cue/board).
  MessageEditorFixture() {
    DataControllerServices s;
    s.settings = settings;
    s.deviceWatch = std::make_unique<FakeDeviceWatch>();
    s.speechSynthesisFlag = [] { return false; };
    s.saveDebounce = std::chrono::milliseconds(50);
    s.deviceSettle = std::chrono::milliseconds(20);
    data = std::make_unique<DataController>(std::move(s));

    const QString path = dir.filePath(QStringLiteral("profiles.json"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"([
      {"device":"Desk","version":"1","updated":"2026-01-02T03:04:05Z","patterns":[
        {"address":"/cue/{number}/go","description":"Go a cue",
         "args":[{"type":"float","range":[0,1],"unit":"dB"},{"type":"INT32"}],"tags":[]},
        {"address":"/cue/{number}/stop","description":"Stop a cue","args":[],"tags":[]},
        {"address":"/mixer/fader","description":"Fader","args":[{"type":"int","range":[10,127]},{"type":"blob"}],"tags":[]}]},
      {"device":"Board","version":"1","updated":"2026-01-02T03:04:05Z","patterns":[
        {"address":"/board/go","description":"Board go","args":[],"tags":[]},
        {"address":"/cue/board","description":"Board cue","args":[],"tags":[]}]}
    ])");
    file.close();
    library = std::make_unique<PatternLibrary>(settings, nullptr, path);
  }

  AutomationEditorEnvironment environment() {
    AutomationEditorEnvironment e;
    e.dataController = data.get();
    e.patternLibrary = library.get();
    return e;
  }
};

// Shows `window` and makes it the active window, so keyboard focus works offscreen.
inline bool activate(QWidget& window) {
  window.show();
  QApplication::setActiveWindow(&window);
  window.activateWindow();
  return QTest::qWaitForWindowActive(&window);
}

}  // namespace quorvel::test
