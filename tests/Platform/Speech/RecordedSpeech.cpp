/*
 * Gives the speech tests their recorded samples and a model directory that looks complete but
 * holds no usable model.
 */
#include "RecordedSpeech.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace quorvel::test {

QString testDataDirectory() { return QStringLiteral("/usr/share/pocketsphinx/test/data"); }

QString goForwardRawPath() { return testDataDirectory() + QStringLiteral("/goforward.raw"); }

// Stops at the first failure and leaves what it has made so far. QFile::link does not overwrite,
// so an en-us entry already in the root makes this return false.
bool installDamagedModel(const QString& root, bool withDebianModel) {
  const QDir dir(root);
  if (withDebianModel && !QFile::link(QStringLiteral("/usr/share/pocketsphinx/model/en-us"), dir.filePath("en-us"))) {
    return false;
  }
  for (const char* file : {"xx-yy/xx-yy/mdef", "xx-yy/xx-yy.lm.bin", "xx-yy/cmudict-xx-yy.dict"}) {
    QFile bytes(dir.filePath(QString::fromLatin1(file)));
    if (!dir.mkpath(QFileInfo(bytes).path()) || !bytes.open(QIODevice::WriteOnly) || bytes.write("not a model") < 0) {
      return false;
    }
  }
  return true;
}

std::vector<int16_t> readSamples(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = file.readAll();
  if (bytes.startsWith("RIFF")) {
    // Walk the chunks to "data"; the clips are 16-bit mono 16 kHz PCM.
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
      const QByteArray id = bytes.mid(at, 4);
      uint32_t size = 0;
      std::memcpy(&size, bytes.constData() + at + 4, 4);
      if (id == "data") {
        bytes = bytes.mid(at + 8, size);
        break;
      }
      // Chunks are padded to an even length: one of 5 bytes moves on by 8 + 5 + 1 = 14.
      at += 8 + size + (size & 1);
    }
  }
  // Halving drops an odd last byte: 7 bytes give 3 samples.
  std::vector<int16_t> samples(static_cast<std::size_t>(bytes.size()) / 2);
  std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
  return samples;
}

}  // namespace quorvel::test
