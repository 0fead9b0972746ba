/*
 * Checks small value helpers one by one, mostly at the point where input is absent or malformed.
 * Some of them read state of the running application, so their test sets that state before each
 * check. The others work on values passed in, and report unusable input with an empty result.
 */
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

TEST(ColorText, ComponentsInSrgbOrMidGrey) {
  const RgbaColor red = rgbaComponents(QColor::fromRgbF(1.0f, 0.0f, 0.0f, 0.5f));
  EXPECT_DOUBLE_EQ(red.red, 1.0);
  EXPECT_DOUBLE_EQ(red.green, 0.0);
  // QColor keeps its components as 16-bit integers, so 0.5 comes back about 0.00001 off and is
  // compared with a tolerance.
  EXPECT_NEAR(red.alpha, 0.5, 1e-4);
  const RgbaColor fromHsv = rgbaComponents(QColor::fromHsvF(1.0f / 3.0f, 1.0f, 1.0f));
  EXPECT_NEAR(fromHsv.green, 1.0, 1e-4);
  EXPECT_NEAR(fromHsv.red, 0.0, 1e-4);
  // An invalid colour gives opaque mid grey.
  EXPECT_EQ(rgbaComponents(QColor()), (RgbaColor{0.5, 0.5, 0.5, 1.0}));
}

TEST(AppBundle, CopyrightAndIcon) {
  auto* app = QCoreApplication::instance();
  app->setProperty(AppBundle::kCopyrightProperty, QVariant());
  EXPECT_EQ(AppBundle::copyright(), kWarningSign);
  // A QVariant holding an int can convert to a string, so the stored type itself has to be checked
  // for the sign to appear here.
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
  // The window icon belongs to the whole application and would otherwise stay set for later tests.
  QGuiApplication::setWindowIcon(QIcon());
}

TEST(Binding, WithDefaultReadsWithoutWritingAndWritesPresence) {
  std::optional<int> stored;
  int writes = 0;
  Binding<std::optional<int>> optional([&] { return stored; },
                                       [&](const std::optional<int>& v) { stored = v, ++writes; });
  // Reading while `stored` is empty gives 5 without storing it. Only set reaches the writer, so
  // the two calls below bring `writes` to 2.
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
  // Half a PNG is refused whole, not returned as a partly decoded picture.
  EXPECT_FALSE(imageFromData(png.left(png.size() / 2)));
}

TEST(SetText, RoundTripsAsJsonArrays) {
  const QString text = setRawValue(std::set<std::string>{"a", "b"});
  const auto json = nlohmann::json::parse(text.toStdString());
  ASSERT_TRUE(json.is_array());
  EXPECT_EQ(json.size(), 2u);
  EXPECT_EQ(setFromRawValue<std::string>(text), (std::set<std::string>{"a", "b"}));
  // Repeated elements collapse in the set, while an object, an element of the wrong type or broken
  // JSON gives no set at all.
  EXPECT_EQ(setFromRawValue<int>(QStringLiteral("[1,2,2]")), (std::set<int>{1, 2}));
  EXPECT_EQ(setFromRawValue<int>(QStringLiteral("{\"a\":1}")), std::nullopt);
  EXPECT_EQ(setFromRawValue<int>(QStringLiteral("[\"x\"]")), std::nullopt);
  EXPECT_EQ(setFromRawValue<int>(QStringLiteral("[1,")), std::nullopt);
}

}  // namespace
}  // namespace quorvel
