// GLib before Qt: Qt's `signals` keyword clashes with a GDBus field name.
// glib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Test-only schema, so nothing the application stores is touched.
const SecretSchema kSchema = {
    "org.quorvel.test.ServiceSmokePassword",
    SECRET_SCHEMA_NONE,
    {{"item", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Returns a copy of the message and resets the caller's pointer to null, so the same variable can
// serve the next call. Streamed after an assertion, it runs only when that assertion fails.
std::string takeMessage(GError*& error) {
  std::string message = error ? error->message : "unknown error";
  g_clear_error(&error);
  return message;
}

}  // namespace

TEST(SecretService, StoresAndReadsBackAPassword) {
  QUORVEL_REQUIRE_SERVICE("QUORVEL_TEST_SECRET_SERVICE", "The Secret Service (gnome-keyring)");
  gchar* uuid = g_uuid_string_random();
  const std::string item = uuid;
  g_free(uuid);
  // The non-ASCII letters check that UTF-8 survives the round trip, and the random item makes the
  // value differ between runs.
  const std::string password = "pässwörd " + item;
  GError* error = nullptr;

  // The attributes are name and value pairs ended by a nullptr; the same item attribute finds the
  // password again below.
  const gboolean stored = secret_password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, "Quorvel service test",
                                                     password.c_str(), nullptr, &error, "item", item.c_str(),
                                                     nullptr);
  ASSERT_TRUE(stored) << "Secret Service store failed: " << takeMessage(error);

  gchar* found = secret_password_lookup_sync(&kSchema, nullptr, &error, "item", item.c_str(), nullptr);
  // Lookup returns null both on failure and when nothing matches, so the error is checked first.
  ASSERT_EQ(error, nullptr) << "Secret Service lookup failed: " << takeMessage(error);
  ASSERT_NE(found, nullptr) << "the stored password was not found";
  EXPECT_EQ(std::string(found), password);
  secret_password_free(found);

  // Returns true only if something was removed, which also keeps test entries from piling up in
  // the keyring.
  EXPECT_TRUE(secret_password_clear_sync(&kSchema, nullptr, &error, "item", item.c_str(), nullptr))
      << takeMessage(error);
  gchar* gone = secret_password_lookup_sync(&kSchema, nullptr, &error, "item", item.c_str(), nullptr);
  EXPECT_EQ(gone, nullptr);
  // Accepts null, the expected case here.
  secret_password_free(gone);
  g_clear_error(&error);
}
