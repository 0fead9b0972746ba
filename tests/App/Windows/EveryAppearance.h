#pragma once

#include "ApplicationFixture.h"
#include "UI/Helpers/Appearance.h"
#include "UI/Helpers/AppearanceManager.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <string>

namespace quorvel::test {

// The appearances every sweep and walk runs in: the platform's (what a new user gets), light
// and dark. Each can change which widgets exist, are enabled or shown.
inline auto everyAppearance() { return ::testing::Values(Appearance::system, Appearance::light, Appearance::dark); }

// "System", "Light", "Dark": the name a parameterised test gets for its appearance.
inline std::string appearanceTitle(const ::testing::TestParamInfo<Appearance>& info) {
  return description(info.param).toStdString();
}

// Puts the application in `appearance`, as the person choosing it in Settings would.
inline void wear(Application& a, Appearance appearance) {
  a.app->appearanceManager().setAppearance(appearance);
  QCoreApplication::processEvents();
}

}  // namespace quorvel::test
