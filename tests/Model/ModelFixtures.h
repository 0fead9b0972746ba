/*
 * Builds small model objects with known values for the tests. Channels and groups get a fresh id
 * on each call, so two of them with the same name are still different items; a test that needs a
 * shared id assigns it afterwards.
 */
#pragma once

#include "Model/SessionConfiguration.h"

#include <QUuid>

namespace quorvel::test {

inline AudioDeviceDescriptor device(const char* identifier, const char* name, int inputs = 2) {
  AudioDeviceDescriptor d;
  d.identifier = identifier;
  d.name = name;
  d.manufacturer = "Maker";
  // Indices count from 0 and names from 1: the default of two inputs gives "In 1" at index 0 and
  // "In 2" at index 1.
  for (int i = 0; i < inputs; ++i) d.inputChannels.emplace_back(i, QStringLiteral("In %1").arg(i + 1), 0);
  return d;
}

inline CommunicationChannel localChannel(const char* name, bool share = false, const char* password = "") {
  CommunicationChannel c(QUuid::createUuid());
  c.name = name;
  c.source = LocalAudioSource{std::nullopt, std::nullopt, share, password};
  return c;
}

inline CommunicationChannel networkChannel(const char* name) {
  CommunicationChannel c(QUuid::createUuid());
  c.name = name;
  NetworkChannelSource source(NetworkChannelSource::ManualConnection{"studio.local", 25000});
  // All three passwords are filled in, so a test that looks for leaks covers each of them.
  source.machinePassword = "machine-secret";
  source.channelPassword = "channel-secret";
  source.groupPassword = "group-secret";
  c.source = source;
  return c;
}

inline CommunicationGroup group(const char* name, QList<QUuid> members) {
  CommunicationGroup g(QUuid::createUuid());
  g.name = name;
  g.channels = std::move(members);
  return g;
}

inline Keyword keyword(const char* text) {
  Keyword k;
  k.text = text;
  return k;
}

}  // namespace quorvel::test
