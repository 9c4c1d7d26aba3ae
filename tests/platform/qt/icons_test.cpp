// The icon set: the symbols the program names, the menus' icon loader with
// its order of sources and its fill, and the licence that travels with it.
#include "platform/qt/icons.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/ui_test_support.h"

namespace tessellon::ui {
namespace {

const QColor kBrandYellow = QColor::fromRgbF(0.98f, 0.76f, 0.16f);

QImage pixelsOf(const Image& image) {
  // A template tint that no test uses, so a template image would show it.
  return image.render(QSize(16, 16), QColor(0, 0, 255));
}

// The image's coverage in whole pixels: the sum of its alpha. The icons' thin
// strokes cover few pixels fully at 16 points.
int ink(const QImage& image) {
  int alpha = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) alpha += qAlpha(image.pixel(x, y));
  return alpha / 255;
}

// A fresh folder, removed with everything in it at the end.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tessellon-icons-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    path_ = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs in another working folder for its lifetime.
class ScopedWorkingFolder {
 public:
  explicit ScopedWorkingFolder(const std::filesystem::path& folder)
      : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~ScopedWorkingFolder() { std::filesystem::current_path(saved_); }
  ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
  ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

 private:
  std::filesystem::path saved_;
};

class IconsTest : public testing::UITest {};

TEST_F(IconsTest, EverySymbolTheMenuAndTheCardNameIsATemplateImage) {
  // Named here, not read from the table, so that a dropped entry fails; each
  // with the embedded file it must draw.
  struct Case {
    const char* symbol;
    const char* file;
  };
  const Case cases[] = {{"square.grid.3x3.fill", "fill/grid-nine-fill"},
                        {"record.circle", "fill/record-fill"},
                        {"circle", "regular/circle"},
                        {"square.dashed", "regular/selection"},
                        {"rectangle.3.group", "regular/layout"},
                        {"chevron.left", "regular/caret-left"},
                        {"chevron.right", "regular/caret-right"},
                        {"arrow.clockwise", "regular/arrow-clockwise"},
                        {"arrow.down.circle", "regular/arrow-circle-down"},
                        {"power", "regular/power"},
                        {"xmark", "bold/x-bold"},
                        {"arrow.down", "bold/arrow-down-bold"},
                        {"hand.draw", "regular/hand-pointing"},
                        {"gearshape", "regular/gear"},
                        {"magnet", "regular/magnet"},
                        {"brain.head.profile", "regular/brain"},
                        {"anchor", "regular/anchor"},
                        {"viewfinder", "regular/frame-corners"},
                        {"pip", "regular/picture-in-picture"}};
  for (const Case& c : cases) {
    const char* name = c.symbol;
    const Image image = symbolImage(name);
    ASSERT_FALSE(image.isNull()) << name;
    EXPECT_TRUE(image.isTemplate()) << name;
    EXPECT_EQ(image.size(), QSizeF(16, 16)) << name;
    const QImage red = image.render(QSize(16, 16), QColor(255, 0, 0));
    EXPECT_GT(ink(red), 8) << name << " draws nothing";
    QFile file(QStringLiteral(":/phosphor/%1.svg").arg(QString::fromUtf8(c.file)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.file;
    Image expected = Image::fromSvg(file.readAll(), QSizeF(16, 16));
    expected.setTemplate(true);
    EXPECT_EQ(red, expected.render(QSize(16, 16), QColor(255, 0, 0)))
        << name << " is not " << c.file;
  }
  // Every entry of the table names an icon that was embedded.
  for (const SymbolIcon& entry : symbolIcons())
    EXPECT_FALSE(symbolImage(entry.symbol).isNull()) << entry.symbol;
}

TEST_F(IconsTest, ASymbolTheTableLacksGivesNoImage) {
  EXPECT_TRUE(symbolImage("no.such.symbol").isNull());
  EXPECT_TRUE(symbolImage("").isNull());
  EXPECT_TRUE(symbolImage("x").isNull()) << "icon names are not symbol names";
}

TEST_F(IconsTest, MenuIconsAreFilledWithTheColourInTheirOwnShape) {
  std::vector<QImage> shapes;
  for (const char* name : {"magnet", "brain", "anchor"}) {
    const std::optional<Image> icon = phosphorMenuIcon(name, kBrandYellow);
    ASSERT_TRUE(icon) << name;
    EXPECT_EQ(icon->size(), QSizeF(16, 16)) << name;
    EXPECT_FALSE(icon->isTemplate()) << name;
    const QImage pixels = pixelsOf(*icon);
    EXPECT_GT(ink(pixels), 20) << name;
    int clear = 0;
    int mostlyCovered = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const QColor p = pixels.pixelColor(x, y);  // not premultiplied
        if (p.alpha() == 0) ++clear;
        if (p.alpha() < 128) continue;  // faint edges round too coarsely to compare
        ++mostlyCovered;
        EXPECT_NEAR(p.red(), kBrandYellow.red(), 3) << name << " at " << x << "," << y;
        EXPECT_NEAR(p.green(), kBrandYellow.green(), 3) << name << " at " << x << "," << y;
        EXPECT_NEAR(p.blue(), kBrandYellow.blue(), 3) << name << " at " << x << "," << y;
      }
    EXPECT_GT(mostlyCovered, 15) << name;
    EXPECT_GT(clear, 40) << name << " is a shape, not a filled square";
    shapes.push_back(pixels);
  }
  // Three icons, not one stand-in three times.
  EXPECT_NE(shapes[0], shapes[1]);
  EXPECT_NE(shapes[1], shapes[2]);
  EXPECT_NE(shapes[0], shapes[2]);
  // Another size is that many points.
  const std::optional<Image> large = phosphorMenuIcon("anchor", kBrandYellow, 24);
  ASSERT_TRUE(large);
  EXPECT_EQ(large->size(), QSizeF(24, 24));
}

TEST_F(IconsTest, AnUnknownIconFallsBackToTheCircleSymbol) {
  const std::optional<Image> icon = phosphorMenuIcon("no-such-icon", QColor(255, 0, 0));
  ASSERT_TRUE(icon);
  EXPECT_FALSE(icon->isTemplate());
  Image circle = symbolImage("circle");
  const QImage expected = pixelsOf(circle.tinted(QColor(255, 0, 0)));
  EXPECT_EQ(pixelsOf(*icon), expected);
  EXPECT_GT(ink(expected), 8);
}

TEST_F(IconsTest, TheWorkingFoldersAssetsComeAfterTheBundleAndBeforeTheSymbols) {
  TemporaryFolder folder;
  const std::filesystem::path assets = folder.path() / "Assets" / "Phosphor";
  std::filesystem::create_directories(assets);
  // The left half filled: a shape no bundled icon or symbol has.
  const char* halfSquare =
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'>"
      "<rect x='0' y='0' width='8' height='16' fill='#000'/></svg>";
  for (const char* name : {"tessellon-half", "magnet"})
    std::ofstream(assets / (std::string(name) + ".svg")) << halfSquare;

  const QImage magnetBefore = pixelsOf(*phosphorMenuIcon("magnet", QColor(0, 128, 0)));
  QImage half;
  QImage magnet;
  {
    ScopedWorkingFolder inFolder(folder.path());
    half = pixelsOf(*phosphorMenuIcon("tessellon-half", QColor(0, 128, 0)));
    magnet = pixelsOf(*phosphorMenuIcon("magnet", QColor(0, 128, 0)));
  }
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(half.pixel(2, y), qRgb(0, 128, 0)) << y;
    EXPECT_EQ(qAlpha(half.pixel(13, y)), 0) << y;
  }
  EXPECT_EQ(magnet, magnetBefore) << "the bundled icon wins over the working folder's";
  // Outside that folder the file is not found: the circle stands in.
  EXPECT_NE(pixelsOf(*phosphorMenuIcon("tessellon-half", QColor(0, 128, 0))), half);
}

TEST_F(IconsTest, TheIconSetsLicenceIsEmbedded) {
  const QByteArray licence = phosphorLicenseText();
  EXPECT_TRUE(licence.contains("MIT License"));
  EXPECT_TRUE(licence.contains("Phosphor Icons"));
}

}  // namespace
}  // namespace tessellon::ui
