/*
 * Checks how an API key is generated and how the store keeps it, in the desktop secret service or
 * in a file. One shared lifecycle check runs against both places, so they must behave alike. The
 * case without a session bus needs a fresh process, so one test starts this same binary again,
 * filtered to a single child test, and then inspects the file that the child left behind.
 */
#include "ApplicationAPI/APIKeyStore.h"
#include "ApplicationAPI/PSKUtility.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <set>

#include <sys/stat.h>

namespace quorvel {
namespace {

// 32 bytes make ten groups of three plus two left over, so base64 gives 40 + 3 = 43 characters
// once the padding is dropped.
TEST(PSKUtility, KeysAreUnpaddedURLSafeBase64Of32RandomBytes) {
  std::set<std::string> keys;
  for (int i = 0; i < 20; ++i) {
    const std::string key = PSKUtility::generateKey();
    EXPECT_EQ(key.size(), 43u);
    EXPECT_EQ(key.find_first_of("+/="), std::string::npos) << key;
    std::string standard = key;
    // EVP_DecodeBlock knows just the standard alphabet and needs a length divisible by four, so
    // the URL-safe letters are mapped back and one '=' makes 43 characters 44.
    for (char& c : standard) c = c == '-' ? '+' : c == '_' ? '/' : c;
    standard += "=";
    unsigned char decoded[64];
    EXPECT_EQ(EVP_DecodeBlock(decoded, reinterpret_cast<const unsigned char*>(standard.data()),
                              static_cast<int>(standard.size())),
              33);  // 32 bytes plus the padding byte EVP counts
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 20u);
}

// The secret service outlives the test process, so a fresh name keeps a run from meeting a key
// that an earlier run left.
std::string uniqueService() {
  return "com.quorvel.test." + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// Expects an empty store and leaves it empty again. The second save must replace the first key,
// not add to it.
void expectStoreLifecycle(const APIKeyStore& store) {
  EXPECT_FALSE(store.loadKey());
  EXPECT_TRUE(store.deleteKey());  // nothing there is no failure
  EXPECT_TRUE(store.saveKey("first-key"));
  EXPECT_EQ(store.loadKey(), "first-key");
  EXPECT_TRUE(store.saveKey("second-key"));
  EXPECT_EQ(store.loadKey(), "second-key");
  EXPECT_TRUE(store.deleteKey());
  EXPECT_FALSE(store.loadKey());
}

TEST(APIKeyStore, KeepsOneKeyInTheSecretService) {
  QUORVEL_REQUIRE_SERVICE("QUORVEL_TEST_SECRET_SERVICE", "The Secret Service (gnome-keyring)");
  QTemporaryDir fallback;
  APIKeyStore::Options options;
  options.service = uniqueService();
  options.fallbackDirectory = fallback.path().toStdString();
  const APIKeyStore store(options);
  expectStoreLifecycle(store);
  // Saved once more because the lifecycle ends with nothing stored, and a missing file would then
  // prove nothing.
  store.saveKey("in-keyring");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(store.fallbackFilePath())));
  store.deleteKey();
}

// Run in a child process of its own (libsecret keeps one connection per process): with no
// session bus at all the key goes to the owner-only file.
TEST(APIKeyStoreChild, StoresInTheFileWithoutASessionBus) {
  const QByteArray directory = qgetenv("QUORVEL_KEY_STORE_CHILD_DIR");
  // A skipped test also exits with 0, so the parent goes on to check the file itself.
  if (directory.isEmpty()) GTEST_SKIP() << "runs only as the child of WithoutASessionBusTheFileIsUsed";
  APIKeyStore::Options options;
  options.service = "com.quorvel.test.child";
  options.fallbackDirectory = directory.toStdString();
  const APIKeyStore store(options);
  ASSERT_TRUE(store.saveKey("child-key"));
  EXPECT_EQ(store.loadKey(), "child-key");
}

TEST(APIKeyStore, WithoutASessionBusTheFileIsUsed) {
  QTemporaryDir directory;
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("DBUS_SESSION_BUS_ADDRESS");
  // D-Bus can also find or launch a session bus through X11, so the display has to go too.
  environment.remove("DISPLAY");
  environment.insert("QUORVEL_KEY_STORE_CHILD_DIR", directory.path());
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=APIKeyStoreChild.StoresInTheFileWithoutASessionBus"});
  ASSERT_TRUE(child.waitForFinished(60000));
  EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
  const std::string file = (directory.path() + "/com.quorvel.test.child.api-key.secret").toStdString();
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(APIKeyStore, FallsBackToAFileOnlyTheUserCanRead) {
  QTemporaryDir fallback;
  APIKeyStore::Options options;
  options.service = uniqueService();
  // The nested directory does not exist yet, so a successful save shows that the store creates it.
  options.fallbackDirectory = (fallback.path() + "/nested").toStdString();
  options.useSecretService = false;
  const APIKeyStore store(options);
  expectStoreLifecycle(store);
  ASSERT_TRUE(store.saveKey("file-key"));
  struct stat info {};
  ASSERT_EQ(::stat(store.fallbackFilePath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace quorvel
