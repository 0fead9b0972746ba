#include "Data/DocumentFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

constexpr qint64 kLimit = 1024;

QByteArray contentsOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

struct Place {
  QTemporaryDir dir;
  QString at(const QString& name) const { return dir.filePath(name); }
};

// A replace through a link writes the file the link names, beside it, and the link stays a
// link: a document kept elsewhere (a dotfiles folder) gets every change.
TEST(DocumentFile, ReplacesThroughSymbolicLinks) {
  const struct {
    const char* name;
    // Makes the links; returns the file that must receive the bytes.
    std::function<QString(const Place&)> arrange;
  } cases[] = {
      {"absolute link",
       [](const Place& p) {
         QDir().mkpath(p.at("dotfiles"));
         put(p.at("dotfiles/doc"), "old");
         QFile::link(p.at("dotfiles/doc"), p.at("doc"));
         return p.at("dotfiles/doc");
       }},
      {"relative link through a second link",
       [](const Place& p) {
         QDir().mkpath(p.at("dotfiles"));
         put(p.at("dotfiles/real"), "old");
         EXPECT_EQ(::symlink("real", QFile::encodeName(p.at("dotfiles/middle")).constData()), 0);
         EXPECT_EQ(::symlink("dotfiles/middle", QFile::encodeName(p.at("doc")).constData()), 0);
         return p.at("dotfiles/real");
       }},
      {"link to a file not written yet",
       [](const Place& p) {
         QDir().mkpath(p.at("dotfiles"));
         EXPECT_EQ(::symlink("dotfiles/new", QFile::encodeName(p.at("doc")).constData()), 0);
         return p.at("dotfiles/new");
       }},
      {"no link", [](const Place& p) { return p.at("doc"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Place place;
    const QString real = c.arrange(place);
    const DocumentFile file(place.at("doc"), kLimit);
    EXPECT_EQ(QFileInfo(file.target()).absoluteFilePath(), QFileInfo(real).absoluteFilePath());
    ASSERT_TRUE(file.replace("new bytes"));
    EXPECT_EQ(contentsOf(real), "new bytes");
    EXPECT_EQ(file.read().value(), QByteArray("new bytes"));
    EXPECT_EQ(QFileInfo(place.at("doc")).isSymLink(), real != place.at("doc"));
    // Nothing temporary stays anywhere.
    EXPECT_EQ(QDir(QFileInfo(real).absolutePath()).entryList({"*.saving-*"}, QDir::Files | QDir::Hidden).size(), 0);
  }
}

// The first save in a fresh home makes the folders it goes in; where one cannot be made it
// says so instead of reporting a missing file.
TEST(DocumentFile, AFirstSaveMakesItsFolder) {
  Place place;
  const DocumentFile fresh(place.at("config/Quorvel/doc"), kLimit);
  ASSERT_TRUE(fresh.replace("first"));
  EXPECT_EQ(contentsOf(place.at("config/Quorvel/doc")), "first");

  put(place.at("blocked"), "a file where a folder should be");
  const auto refused = DocumentFile(place.at("blocked/Quorvel/doc"), kLimit).replace("lost?");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().startsWith("Could not create the folder of")) << refused.error().toStdString();
  EXPECT_EQ(contentsOf(place.at("blocked")), "a file where a folder should be");
}

// Only a regular file within the bound is read; anything else answers at once with why.
TEST(DocumentFile, ReadsOnlyBoundedRegularFiles) {
  const struct {
    const char* name;
    std::function<void(const QString& path)> arrange;
    const char* problem;  // none: read
  } cases[] = {
      {"a FIFO without a writer", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
       "is not a regular file"},
      {"a link to /dev/zero", [](const QString& path) { QFile::link(QStringLiteral("/dev/zero"), path); }, "is not a regular file"},
      {"a directory", [](const QString& path) { QDir().mkpath(path); }, "is not a regular file"},
      {"larger than the bound", [](const QString& path) { put(path, QByteArray(kLimit + 1, 'x')); }, "is larger than"},
      {"exactly the bound", [](const QString& path) { put(path, QByteArray(kLimit, 'x')); }, nullptr},
      {"empty", [](const QString& path) { put(path, {}); }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Place place;
    c.arrange(place.at("doc"));
    const DocumentFile file(place.at("doc"), kLimit);
    EXPECT_TRUE(file.exists());
    // A read that waits for a writer or reads on without end never answers: the wait only
    // detects that, and a writer then lets a waiting read go.
    auto reading = std::async(std::launch::async, [&file] { return file.read(); });
    if (reading.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
      ::close(::open(QFile::encodeName(place.at("doc")).constData(), O_WRONLY | O_NONBLOCK));
      FAIL() << "the read did not answer";
    }
    const auto read = reading.get();
    if (!c.problem) {
      ASSERT_TRUE(read.has_value()) << read.error().toStdString();
      ASSERT_TRUE(read->has_value());
      EXPECT_EQ(**read, contentsOf(place.at("doc")));
      continue;
    }
    ASSERT_FALSE(read.has_value());
    EXPECT_TRUE(read.error().contains(QString::fromLatin1(c.problem))) << read.error().toStdString();
    EXPECT_TRUE(read.error().contains(place.at("doc")));
  }
  // Nothing there, or a link to nothing: nothing stored.
  Place place;
  EXPECT_FALSE(DocumentFile(place.at("missing"), kLimit).read().value().has_value());
  QFile::link(place.at("nowhere"), place.at("dangling"));
  EXPECT_FALSE(DocumentFile(place.at("dangling"), kLimit).read().value().has_value());
}

// What a write cut short by a crash left is removed, beside the target and beside the link;
// nothing else is.
TEST(DocumentFile, RemovesOnlyTheLeftoversOfItsOwnReplaces) {
  Place place;
  QDir().mkpath(place.at("dotfiles"));
  put(place.at("dotfiles/doc"), "kept");
  QFile::link(place.at("dotfiles/doc"), place.at("doc"));
  const QStringList leftovers{"dotfiles/doc.saving-a1B2c3", "doc.saving-XyZ789"};
  const QStringList others{"dotfiles/doc.saving-toolong1", "dotfiles/doc.saving-", "dotfiles/other.saving-a1B2c3",
                           "dotfiles/doc.unreadable-20260101-000000"};
  for (const auto& name : leftovers + others) put(place.at(name), QByteArray(4096, 'x'));
  // A link named like a leftover is the user's, not ours.
  QFile::link(place.at("dotfiles/doc"), place.at("dotfiles/doc.saving-LINK00"));

  EXPECT_EQ(DocumentFile(place.at("doc"), kLimit).removeLeftovers(), 2);
  for (const auto& name : leftovers) EXPECT_FALSE(QFileInfo::exists(place.at(name))) << name.toStdString();
  for (const auto& name : others) EXPECT_TRUE(QFileInfo::exists(place.at(name))) << name.toStdString();
  EXPECT_TRUE(QFileInfo(place.at("dotfiles/doc.saving-LINK00")).isSymLink());
  EXPECT_EQ(contentsOf(place.at("doc")), "kept");
}

}  // namespace
}  // namespace quorvel
