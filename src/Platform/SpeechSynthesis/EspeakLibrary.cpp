/*
 * Drives espeak-ng to list its voices and to turn text into samples with word and marker
 * positions. The library keeps its voice, rate and callback as global state, so both public calls
 * hold one engine lock throughout, and the first of them starts the engine. synthesize sets voice
 * and rate before espeak_Synth, which hands audio to onSynthesis in chunks. That callback finds
 * its destination through the Collector passed as user data and appends to the result being built.
 */
#include "Platform/SpeechSynthesis/EspeakLibrary.h"

#include "Logging/Logging.h"

#include <espeak-ng/speak_lib.h>

#include <spdlog/spdlog.h>

#include <cstring>
#include <mutex>

namespace quorvel {

namespace {

constexpr const char* kFallbackVoice = "en";

struct Engine {
  std::mutex mutex;
  bool attempted = false;
  int sampleRate = 0;  // 0: the engine could not start
};

// The local static is created on first use, and the language makes that creation thread-safe.
Engine& engine() {
  static Engine instance;
  return instance;
}

// With the engine's lock held.
bool ensureStarted(Engine& state) {
  if (!state.attempted) {
    // Set before the attempt, so a failed start is remembered: later calls fail without retrying
    // and the error is logged once.
    state.attempted = true;
    // Returns the sample rate, or an error value that is not positive. Without the last flag,
    // espeak-ng would end the whole process when its data is missing.
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    state.sampleRate = rate > 0 ? rate : 0;
    if (state.sampleRate == 0) {
      Logging::logger("SpeechSynthesizer")->error("espeak-ng could not start (error {})", rate);
    }
  }
  return state.sampleRate > 0;
}

// Both lists grow together, so an index in one fits the other. For the bytes 5 "en-gb" 0 2 "en" 0
// 0, the first step is 5 + 2 = 7 bytes, landing on the 2; the next is 2 + 2 = 4, landing on the
// closing 0.
void readLanguages(const espeak_VOICE& voice, QStringList& languages, QList<int>& priorities) {
  // Pairs of a priority byte and a NUL-terminated name; an empty name ends the list.
  for (const char* entry = voice.languages; entry && entry[0] != 0 && entry[1] != 0;
       entry += std::strlen(entry + 1) + 2) {
    languages << QString::fromUtf8(entry + 1).toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    priorities << static_cast<unsigned char>(entry[0]);
  }
}

// Upper-cases two-letter parts after the first, taking them as regions: "en-gb-scotland" becomes
// "en-GB-scotland".
QString bcp47(const QString& espeakLanguage) {
  QStringList parts = espeakLanguage.split(QLatin1Char('-'));
  for (int i = 1; i < parts.size(); ++i) {
    if (parts[i].size() == 2) parts[i] = parts[i].toUpper();
  }
  return parts.join(QLatin1Char('-'));
}

struct Collector {
  SynthesizedSpeech* speech;
  const std::vector<qsizetype>* utf16Offsets;  // per code point of the text
};

// espeak-ng counts characters from 1, the offsets from 0. Positions outside the text are clamped
// to its start or end.
qsizetype utf16Offset(const Collector& collector, int characterPosition) {
  const auto& offsets = *collector.utf16Offsets;
  if (offsets.empty()) return 0;
  const auto index = static_cast<std::size_t>(std::max(characterPosition - 1, 0));
  return offsets[std::min(index, offsets.size() - 1)];
}

int onSynthesis(short* samples, int count, espeak_EVENT* events) {
  for (espeak_EVENT* event = events; event && event->type != espeakEVENT_LIST_TERMINATED; ++event) {
    auto* collector = static_cast<Collector*>(event->user_data);
    if (!collector) continue;
    if (event->type == espeakEVENT_WORD) {
      const qsizetype start = utf16Offset(*collector, event->text_position);
      // The end goes through the table too, because a length in code points can differ from one in
      // UTF-16 units.
      const qsizetype end = utf16Offset(*collector, event->text_position + event->length);
      collector->speech->words.push_back({event->audio_position, start, std::max<qsizetype>(end - start, 0)});
    } else if (event->type == espeakEVENT_MARK && event->id.name) {
      collector->speech->markers.push_back({event->audio_position, QString::fromUtf8(event->id.name)});
    }
  }
  // Events and samples arrive together, and the first event supplies the collector even when it is
  // the list's terminator. The last call of a synthesis carries no samples.
  if (samples && count > 0 && events && events->user_data) {
    auto* collector = static_cast<Collector*>(events->user_data);
    collector->speech->samples.insert(collector->speech->samples.end(), samples, samples + count);
  }
  return 0;  // go on
}

}  // namespace

std::vector<SpeechVoice> EspeakLibrary::voices() {
  auto& state = engine();
  std::lock_guard lock(state.mutex);
  std::vector<SpeechVoice> result;
  if (!ensureStarted(state)) return result;
  // The list ends with a null pointer and belongs to the library, so its strings are copied into
  // the result while the lock is held.
  for (const espeak_VOICE** voice = espeak_ListVoices(nullptr); voice && *voice; ++voice) {
    SpeechVoice entry;
    entry.identifier = QString::fromUtf8((*voice)->identifier);
    entry.name = QString::fromUtf8((*voice)->name);
    readLanguages(**voice, entry.languages, entry.priorities);
    entry.language = entry.languages.isEmpty() ? QString() : bcp47(entry.languages.front());
    result.push_back(std::move(entry));
  }
  return result;
}

tl::expected<SynthesizedSpeech, SpeechSynthesisError> EspeakLibrary::synthesize(
    const QString& text, const std::optional<QString>& voiceIdentifier, int wordsPerMinute) {
  auto& state = engine();
  std::lock_guard lock(state.mutex);
  if (!ensureStarted(state)) {
    return tl::unexpected(SpeechSynthesisError{SpeechSynthesisError::Kind::engineUnavailable,
                                               QStringLiteral("espeak-ng data files missing or unreadable")});
  }
  const QByteArray identifier = voiceIdentifier.value_or(QString()).toUtf8();
  // The library keeps the voice of the previous call, so an absent or unknown identifier must
  // select the fallback explicitly.
  if (identifier.isEmpty() || espeak_SetVoiceByName(identifier.constData()) != EE_OK) {
    if (espeak_SetVoiceByName(kFallbackVoice) != EE_OK) {
      return tl::unexpected(
          SpeechSynthesisError{SpeechSynthesisError::Kind::synthesisFailed, QStringLiteral("no voice")});
    }
  }
  espeak_SetParameter(espeakRATE, wordsPerMinute, 0);

  SynthesizedSpeech speech;
  speech.sampleRate = state.sampleRate;
  std::vector<qsizetype> offsets;
  qsizetype offset = 0;
  for (const char32_t codePoint : text.toUcs4()) {
    // Code points above 0xFFFF take two UTF-16 units: an "a", an emoji and a "b" give offsets 0, 1
    // and 3, then the end offset 4.
    offsets.push_back(offset);
    offset += codePoint > 0xFFFF ? 2 : 1;
  }
  // This extra entry gives a word that reaches the end of the text its end offset.
  offsets.push_back(offset);
  Collector collector{&speech, &offsets};

  const QByteArray utf8 = text.toUtf8();
  espeak_SetSynthCallback(onSynthesis);
  // The size includes the terminating NUL. In the synchronous mode chosen at start, the call
  // returns after the last callback, so the local collector, speech and offsets outlive their use.
  const espeak_ERROR status = espeak_Synth(utf8.constData(), static_cast<std::size_t>(utf8.size()) + 1, 0,
                                           POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &collector);
  if (status != EE_OK) {
    return tl::unexpected(SpeechSynthesisError{SpeechSynthesisError::Kind::synthesisFailed,
                                               QStringLiteral("espeak-ng error %1").arg(static_cast<int>(status))});
  }
  return speech;
}

}  // namespace quorvel
