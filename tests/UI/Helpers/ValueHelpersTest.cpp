#include "UI/Helpers/AppBundle.h"
#include "UI/Helpers/Binding.h"
#include "UI/Helpers/ColorText.h"
#include "UI/Helpers/ImageData.h"
#include "UI/Helpers/SetText.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

#include <cmath>

namespace quorvel {
namespace {

const QString kWarningSign = QStringLiteral("\u26A0\uFE0F");

TEST(ColorText, ParsesSixHexDigits) {
  struct Case { const char16_t* text; std::optional<std::array<int, 3>> rgb; };
  const Case cases[] = {
      {u"#FFAA00", std::array{255, 170, 0}},
      {u" #ffaa00\n", std::array{255, 170, 0}},
      {u"0a0B0c", std::array{10, 11, 12}},
      {u"+FFAA0", std::array{15, 250, 160}},  // sign and five digits
      {u"-00000", std::array{0, 0, 0}},
      {u"-00001", std::nullopt},
      {u"FFF", std::nullopt},
      {u"#FFAA00CC", std::nullopt},
      {u"#", std::nullopt},
      {u"", std::nullopt},
      {u"GGGGGG", std::nullopt},
      {u"##FFAA00", std::nullopt},  // one "#" goes, seven characters remain
      {u"FF AA0", std::nullopt},
      {u"+-FFAA", std::nullopt},
      {u"\uFF10\uFF10\uFF10\uFF10\uFF10\uFF10", std::nullopt},  // full-width digits
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    const auto color = colorFromHexText(text);
    ASSERT_EQ(color.has_value(), c.rgb.has_value()) << text.toStdString();
    if (!color) continue;
    EXPECT_DOUBLE_EQ(color->red, (*c.rgb)[0] / 255.0) << text.toStdString();
    EXPECT_DOUBLE_EQ(color->green, (*c.rgb)[1] / 255.0) << text.toStdString();
    EXPECT_DOUBLE_EQ(color->blue, (*c.rgb)[2] / 255.0) << text.toStdString();
    EXPECT_EQ(color->alpha, 1.0);
  }
}

TEST(ColorText, WritesUpperCaseHexRoundedHalfAwayFromZero) {
  struct Case { RgbaColor color; const char* text; };
  const Case cases[] = {
      {{1.0, 170 / 255.0, 0.0, 1.0}, "#FFAA00"},
      {{0.5, 0.5, 0.5, 0.2}, "#808080"},  // 127.5 rounds up; alpha is not written
      {{0.3 / 255.0, 0.7 / 255.0, 1.0, 1.0}, "#0001FF"},
      {{-0.2, 1.4, std::nan(""), 1.0}, "#00FF00"},  // out-of-range components are clamped
  };
  for (const auto& c : cases) EXPECT_EQ(hexText(c.color), QString::fromLatin1(c.text));
  // Text written is read back as the same colour.
  const auto again = colorFromHexText(hexText({0.2, 0.4, 0.6, 1.0}));
  ASSERT_TRUE(again);
  EXPECT_EQ(hexText(*again), QStringLiteral("#336699"));
}

TEST(ColorText, ComponentsInSrgbOrMidGrey) {
  const RgbaColor red = rgbaComponents(QColor::fromRgbF(1.0f, 0.0f, 0.0f, 0.5f));
  EXPECT_DOUBLE_EQ(red.red, 1.0);
  EXPECT_DOUBLE_EQ(red.green, 0.0);
  EXPECT_NEAR(red.alpha, 0.5, 1e-4);
  const RgbaColor fromHsv = rgbaComponents(QColor::fromHsvF(1.0f / 3.0f, 1.0f, 1.0f));
  EXPECT_NEAR(fromHsv.green, 1.0, 1e-4);
  EXPECT_NEAR(fromHsv.red, 0.0, 1e-4);
  EXPECT_EQ(rgbaComponents(QColor()), (RgbaColor{0.5, 0.5, 0.5, 1.0}));
}

TEST(AppBundle, CopyrightAndIcon) {
  auto* app = QCoreApplication::instance();
  app->setProperty(AppBundle::kCopyrightProperty, QVariant());
  EXPECT_EQ(AppBundle::copyright(), kWarningSign);
  app->setProperty(AppBundle::kCopyrightProperty, 2026);  // not text
  EXPECT_EQ(AppBundle::copyright(), kWarningSign);
  app->setProperty(AppBundle::kCopyrightProperty, QStringLiteral("© 2026 Quorvel"));
  EXPECT_EQ(AppBundle::copyright(), QStringLiteral("© 2026 Quorvel"));

  // Without an application icon the "Logo" image stands in.
  QGuiApplication::setWindowIcon(QIcon());
  const QImage logo = AppBundle::appIconImage().pixmap(4, 4).toImage();
  ASSERT_FALSE(logo.isNull());
  EXPECT_EQ(logo.pixelColor(0, 0), QColor(Qt::blue));
  EXPECT_EQ(logo.pixelColor(1, 1), QColor(Qt::white));

  QPixmap red(8, 8);
  red.fill(Qt::red);
  QGuiApplication::setWindowIcon(QIcon(red));
  EXPECT_EQ(AppBundle::appIconImage().pixmap(8, 8).toImage().pixelColor(1, 1), QColor(Qt::red));
  QGuiApplication::setWindowIcon(QIcon());
}

TEST(Binding, WithDefaultReadsWithoutWritingAndWritesPresence) {
  std::optional<int> stored;
  int writes = 0;
  Binding<std::optional<int>> optional([&] { return stored; },
                                       [&](const std::optional<int>& v) { stored = v, ++writes; });
  const Binding<int> plain = withDefault(optional, 5);
  EXPECT_EQ(plain.get(), 5);
  EXPECT_FALSE(stored.has_value());
  EXPECT_EQ(writes, 0);
  plain.set(5);  // writing the default makes it present
  EXPECT_EQ(stored, 5);
  plain.set(9);
  EXPECT_EQ(plain.get(), 9);
  EXPECT_EQ(writes, 2);
}

TEST(ImageData, DecodesImageBytesOnly) {
  QImage source(3, 2, QImage::Format_RGB32);
  source.fill(Qt::green);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(source.save(&buffer, "PNG"));
  const auto image = imageFromData(png);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), QSize(3, 2));
  EXPECT_EQ(image->pixelColor(2, 1), QColor(Qt::green));
  EXPECT_FALSE(imageFromData({}));
  EXPECT_FALSE(imageFromData(QByteArrayLiteral("not an image at all")));
  EXPECT_FALSE(imageFromData(png.left(png.size() / 2)));
}

TEST(SetText, RoundTripsAsJsonArrays) {
  const QString text = setRawValue(std::set<std::string>{"a", "b"});
  const auto json = nlohmann::json::parse(text.toStdString());
  ASSERT_TRUE(json.is_array());
  EXPECT_EQ(json.size(), 2u);
  EXPECT_EQ(setFromRawValue<std::string>(text), (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(setFromRawValue<int>(QStringLiteral("[1,2,2]")), (std::set<int>{1, 2}));
  EXPECT_EQ(setFromRawValue<int>(QStringLiteral("{\"a\":1}")), std::nullopt);
  EXPECT_EQ(setFromRawValue<int>(QStringLiteral("[\"x\"]")), std::nullopt);
  EXPECT_EQ(setFromRawValue<int>(QStringLiteral("[1,")), std::nullopt);
}

}  // namespace
}  // namespace quorvel
