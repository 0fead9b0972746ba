/*
 * Checks which messages count as equal and that equal ones hash alike. Table rows pair two
 * functions that each fill a fresh message; the shared checker compares the results through both
 * messagesEqual and the == operator, and adds the hash check for rows expected to be equal. Later
 * tests cover independence of copies, hashing of requests whose headers were filled in different
 * orders, and the names and debug text messages report.
 */
#include "DocumentSchema/DocumentTypes.h"
#include "DocumentSchema/MessageEquality.h"
#include "DocumentSchema/MessageNames.h"

#include "DocumentSchema/UnknownFields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <unordered_set>

using namespace quorvel;

namespace {

template <class M>
struct Pair {
  const char* name;
  std::function<void(M&)> left;
  std::function<void(M&)> right;
  bool equal;
};

// Builds both messages anew for each row, so no row sees what another left behind. Hashes are
// compared only when equality is expected, because unequal messages may share a hash.
template <class M>
void checkPairs(std::initializer_list<Pair<M>> pairs) {
  for (const auto& p : pairs) {
    M a, b;
    p.left(a);
    p.right(b);
    EXPECT_EQ(messagesEqual(a, b), p.equal) << p.name;
    EXPECT_EQ(a == b, p.equal) << p.name;
    if (p.equal) {
      EXPECT_EQ(messageHash(a), messageHash(b)) << p.name;
    }
  }
}

// NaN compares unequal even to itself, so two messages built the same way around it must still
// differ.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(MessageEquality, AutomationRules) {
  using A = QVAutomation;
  // The delay is captured by value because the returned function runs after this lambda's own
  // parameter is gone.
  auto step = [](double delay) { return [delay](A& a) { a.add_actions()->set_delay(delay); }; };
  // The zeros row also demands equal hashes: -0.0 and 0.0 have different bits, so a hash taken
  // over the raw bytes would fail it.
  checkPairs<A>({
      {"two empty", [](A&) {}, [](A&) {}, true},
      {"-0.0 equals +0.0", step(-0.0), step(0.0), true},
      {"NaN unequal to NaN", step(kNaN), step(kNaN), false},
      {"unnamed enum by number", [](A& a) { a.set_execution_policy(A::ExecutionPolicy(7)); },
       [](A& a) { a.set_execution_policy(A::ExecutionPolicy(7)); }, true},
      {"empty message field set vs unset", [](A& a) { a.mutable_trigger(); }, [](A&) {}, false},
      {"legacy action takes part", [](A& a) { a.mutable_action(); }, [](A&) {}, false},
      {"step order matters",
       [](A& a) {
         // The same two delays are added as 1, 2 here and as 2, 1 on the other side, so a
         // comparison that ignored order would wrongly pass.
         a.add_actions()->set_delay(1);
         a.add_actions()->set_delay(2);
       },
       [](A& a) {
         a.add_actions()->set_delay(2);
         a.add_actions()->set_delay(1);
       },
       false},
      {"unknown fields differ", [](A& a) { mutableUnknownFields(a).AddVarint(99, 1); }, [](A&) {}, false},
      {"same unknown fields", [](A& a) { mutableUnknownFields(a).AddVarint(99, 1); },
       [](A& a) { mutableUnknownFields(a).AddVarint(99, 1); }, true},
  });
}

TEST(MessageEquality, OneofsMapsAndNestedMessages) {
  using Act = QVAutomationAction;
  // Calling a mutable accessor or setter selects a member even when its content stays empty, so
  // these rows fail if equality looks only at the values inside and not at which member is
  // selected.
  checkPairs<Act>({
      {"empty marker vs no member", [](Act& a) { a.mutable_clear_transcript()->mutable_all(); },
       [](Act& a) { a.mutable_clear_transcript(); }, false},
      {"empty dynamic channel vs no target", [](Act& a) { a.mutable_clear_transcript()->set_dynamic_channel(""); },
       [](Act& a) { a.mutable_clear_transcript(); }, false},
      {"show window vs nothing", [](Act& a) { a.mutable_show_window(); }, [](Act&) {}, false},
      {"different members", [](Act& a) { a.mutable_show_window(); }, [](Act& a) { a.mutable_hide_window(); }, false},
      {"unknown fields of a field-less member",
       [](Act& a) { mutableUnknownFields(*a.mutable_show_window()).AddVarint(1, 1); },
       [](Act& a) { mutableUnknownFields(*a.mutable_show_window()).AddVarint(1, 2); }, false},
      {"headers in any insertion order",
       [](Act& a) {
         // Keys go in as a, b, c here and as c, a, b below. Protobuf maps promise no iteration
         // order, so neither equality nor the hash may depend on it.
         auto& h = *a.mutable_http_request()->mutable_headers();
         h["a"] = "1";
         h["b"] = "2";
         h["c"] = "3";
       },
       [](Act& a) {
         auto& h = *a.mutable_http_request()->mutable_headers();
         h["c"] = "3";
         h["a"] = "1";
         h["b"] = "2";
       },
       true},
      {"headers differ in a value", [](Act& a) { (*a.mutable_http_request()->mutable_headers())["a"] = "1"; },
       [](Act& a) { (*a.mutable_http_request()->mutable_headers())["a"] = "2"; }, false},
  });
  using Arg = QVOSCArgument;
  // An int value of 0 reads the same as an unset one, so only the selected case tells the last
  // pair apart.
  checkPairs<Arg>({
      {"float 0 equals -0", [](Arg& a) { a.set_float_value(0.0f); }, [](Arg& a) { a.set_float_value(-0.0f); }, true},
      {"float NaN", [](Arg& a) { a.set_float_value(NAN); }, [](Arg& a) { a.set_float_value(NAN); }, false},
      {"int 0 selected vs none", [](Arg& a) { a.set_int_value(0); }, [](Arg&) {}, false},
  });
  using Ch = QVCommunicationChannel;
  checkPairs<Ch>({
      {"empty locale set vs unset", [](Ch& c) { c.mutable_locale(); }, [](Ch&) {}, false},
  });
}

TEST(MessageEquality, CopiesAreIndependent) {
  QVDocument first;
  first.add_saved_configurations()->set_name("A");
  QVDocument copy = first;
  EXPECT_TRUE(copy == first);
  // If the copy shared its nested configuration with the first document, this write would turn the
  // first one's name into "B" as well.
  copy.mutable_saved_configurations(0)->set_name("B");
  EXPECT_EQ(first.saved_configurations(0).name(), "A");
  EXPECT_FALSE(copy == first);
}

TEST(MessageEquality, HashSetsFindEqualMessages) {
  std::unordered_set<size_t> seen;
  QVAutomationAction::HTTPRequest r;
  (*r.mutable_headers())["x"] = "1";
  (*r.mutable_headers())["y"] = "2";
  // The other request never sets a timeout, so -0.0 has to match the default as well as the
  // headers matching in reversed order.
  r.set_timeout(-0.0);
  QVAutomationAction::HTTPRequest s;
  (*s.mutable_headers())["y"] = "2";
  (*s.mutable_headers())["x"] = "1";
  EXPECT_TRUE(r == s);
  EXPECT_EQ(messageHash(r), messageHash(s));
  s.set_url("u");
  // Unequal messages may share a hash in general; this pair shows that the URL feeds into it.
  EXPECT_NE(messageHash(r), messageHash(s));
}

TEST(MessageNames, SchemaNamesAndDebugText) {
  // Schema names drop the QV prefix, join nested types with dots and keep the type's spelling
  // exactly, "MessageRecived" included.
  EXPECT_EQ(schemaName(QVAutomationTrigger::MessageRecived()), "AutomationTrigger.MessageRecived");
  EXPECT_EQ(schemaName(QVAutomationAction::ClearTranscript::All()), "AutomationAction.ClearTranscript.All");
  EXPECT_EQ(schemaName(QVDocument()), "Document");
  QVCommunicationItem item;
  item.set_name("secret name");
  // The text is the type's name alone, so the item's name set above must not show up in it.
  EXPECT_EQ(debugText(item), "Persistance.QVCommunicationItem");
}
