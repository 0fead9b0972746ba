#pragma once

#include "Data/AudioPermissions.h"

namespace quorvel {

// Linux asks nobody for the microphone or for recognition: both are always authorised.
class GrantedAudioPermissions : public AudioPermissions {
 public:
  static constexpr int kAuthorized = 3;

  int inputAuthorization() const override { return kAuthorized; }
  int speechAuthorization() const override { return kAuthorized; }
  void requestInputAccess(std::function<void(bool)> done) override {
    if (done) done(true);
  }
  void requestSpeechAccess(std::function<void(int)> done) override {
    if (done) done(kAuthorized);
  }
};

}  // namespace quorvel
