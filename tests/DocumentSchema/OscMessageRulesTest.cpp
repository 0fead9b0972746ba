/*
 * Checks how stored OSC settings are interpreted: which values a range matches, and which server
 * settings, transport and address pattern take effect when the stored ones are missing or
 * unusable. Each case fills a message and compares what the rule functions make of it.
 */
#include "DocumentSchema/OscMessageRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorvel;

TEST(OscMessageRules, RangesAreInclusiveAndInvertedOrNanRangesMatchNothing) {
  struct IntCase {
    int32_t lower, upper, value;
    bool matches;
  };
  // With 5..1 even the value 5 fails, since it must be at least the lower bound and at most the
  // upper one, and 5 <= 1 is false. The full int32 range would overflow a check based on upper
  // minus lower.
  const IntCase ints[] = {
      {1, 5, 1, true},  {1, 5, 5, true},  {1, 5, 0, false}, {1, 5, 6, false},
      {5, 1, 3, false}, {5, 1, 5, false}, {0, 0, 0, true},  {INT32_MIN, INT32_MAX, INT32_MIN, true},
  };
  for (const auto& c : ints) {
    QVOSCInt32Range r;
    r.set_lower(c.lower);
    r.set_upper(c.upper);
    EXPECT_EQ(rangeContains(r, c.value), c.matches) << c.lower << ".." << c.upper << " " << c.value;
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct FloatCase {
    float lower, upper, value;
    bool matches;
  };
  // NaN gets a row in each position because every ordered comparison with it is false; a check
  // written as "not below and not above" would let it through.
  const FloatCase floats[] = {
      {0.0f, 1.0f, 0.5f, true}, {0.0f, 1.0f, 1.0f, true},   {-0.0f, 0.0f, 0.0f, true}, {1.0f, 0.0f, 0.5f, false},
      {nan, 1.0f, 0.5f, false}, {0.0f, nan, 0.5f, false},   {0.0f, 1.0f, nan, false},  {-inf, inf, 1e30f, true},
  };
  for (const auto& c : floats) {
    QVOSCFloat32Range r;
    r.set_lower(c.lower);
    r.set_upper(c.upper);
    EXPECT_EQ(rangeContains(r, c.value), c.matches) << c.lower << ".." << c.upper << " " << c.value;
  }
}

TEST(OscMessageRules, ServerSettingsNeverChosenStandForPort9000WithBothTransports) {
  struct Case {
    uint32_t port;
    bool udp, tcp;
    OscServerSettings expected;
  };
  // Port 0 with both transports off becomes 9000 with both on. Port 8000 counts as a choice, so
  // its transports stay off, and 70000 is clamped to 65535, the highest port number.
  const Case cases[] = {
      {0, false, false, {false, 9000, "", true, true}},
      {8000, false, false, {false, 8000, "", false, false}},
      {70000, true, false, {false, 65535, "", true, false}},
  };
  for (const auto& c : cases) {
    QVOSCServerConfiguration stored;
    stored.set_receive_port(c.port);
    stored.set_enable_udp(c.udp);
    stored.set_enable_tcp(c.tcp);
    EXPECT_EQ(effectiveOscServerSettings(stored), c.expected) << c.port;
  }
  QVOSCServerConfiguration chosen;
  chosen.set_enabled(true);
  chosen.set_interface("eth0");
  const auto s = effectiveOscServerSettings(chosen);
  EXPECT_TRUE(s.enabled);
  EXPECT_EQ(s.interfaceName, "eth0");
}

TEST(OscMessageRules, TransportAndPattern) {
  QVOSCDestination d;
  // A stored 5 must come out as UDP instead of being passed on, while the TCP choice below is
  // kept.
  d.set_transport(QVOSCTransport(5));
  EXPECT_EQ(effectiveTransport(d), document::OSC_TRANSPORT_UDP);
  d.set_transport(document::OSC_TRANSPORT_TCP);
  EXPECT_EQ(effectiveTransport(d), document::OSC_TRANSPORT_TCP);
  EXPECT_EQ(effectiveAddressPattern(QVOSCTrigger()), "/*");
  QVOSCTrigger t;
  t.set_address_pattern("/go");
  EXPECT_EQ(effectiveAddressPattern(t), "/go");
}
