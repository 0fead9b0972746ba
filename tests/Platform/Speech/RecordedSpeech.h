#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace quorvel::test {

// Debian's pocketsphinx-testdata: real recordings with known words.
QString testDataDirectory();
QString goForwardRawPath();  // "go forward ten meters", 16 kHz mono s16le

// 16-bit samples of a raw s16le file, or of a 16 kHz mono PCM WAV file (header skipped).
std::vector<int16_t> readSamples(const QString& path);

// Fills the model root `root` with an xx_YY model whose files are all there but hold nothing a
// decoder can read (loading it ends the process), and, if `withDebianModel`, Debian's en_US
// model linked in beside it. True when all is in place.
bool installDamagedModel(const QString& root, bool withDebianModel);

}  // namespace quorvel::test
