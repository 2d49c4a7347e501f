// Every character that a literal of the views or of the shell's texts holds is drawn by the
// interface font or one of its fallbacks: none comes out as the missing-glyph box, and the
// emoji come out in colour. Reads the sources under VARKEL_SOURCE_ROOT.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QFont>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <varkel_desktop_qt/platform.hpp>

namespace varkel_desktop_qt {
namespace {

class Application : public ::testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "desktop_text_coverage_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QGuiApplication>(argc, argv);
    use_compiled_in_fonts();
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QGuiApplication> app_;
};
const auto* const kApplication = ::testing::AddGlobalTestEnvironment(new Application);

// One string literal of a source file and the line it starts on.
struct Literal {
  std::string text;
  int line = 0;
};

// The string literals of C++ ("…", R"(…)") or QML ("…", '…', `…`) source, comments and C++
// character literals left out. A Unicode escape (a backslash, "u", four digits) gives its
// character; the other escapes stand for ASCII and are left out.
std::vector<Literal> literals_of(const std::string& source, bool qml) {
  std::vector<Literal> found;
  int line = 1;
  std::size_t i = 0;
  const auto advance_to = [&](std::size_t end) {
    for (; i < end && i < source.size(); ++i) line += source[i] == '\n' ? 1 : 0;
  };
  while (i < source.size()) {
    const char c = source[i];
    if (source.compare(i, 2, "//") == 0) {
      advance_to(source.find('\n', i));
    } else if (source.compare(i, 2, "/*") == 0) {
      const std::size_t end = source.find("*/", i + 2);
      advance_to(end == std::string::npos ? end : end + 2);
    } else if (!qml && source.compare(i, 2, "R\"") == 0) {
      const std::size_t open = source.find('(', i + 2);
      const std::string close = ")" + source.substr(i + 2, open - i - 2) + "\"";
      const std::size_t end = source.find(close, open);
      if (end == std::string::npos) break;
      found.push_back({source.substr(open + 1, end - open - 1), line});
      advance_to(end + close.size());
    } else if (c == '"' || (qml && (c == '\'' || c == '`'))) {
      Literal literal{{}, line};
      std::size_t j = i + 1;
      for (; j < source.size() && source[j] != c; ++j) {
        if (source[j] != '\\') {
          literal.text.push_back(source[j]);
        } else if (source.compare(j + 1, 1, "u") == 0 && j + 6 <= source.size()) {
          const char32_t code = std::stoul(source.substr(j + 2, 4), nullptr, 16);
          literal.text += QString::fromUcs4(&code, 1).toStdString();
          j += 5;
        } else {
          ++j;
        }
      }
      found.push_back(std::move(literal));
      advance_to(j + 1);
    } else if (!qml && c == '\'') {
      // A character literal ('x', '\n') or a digit separator (1'000): nothing is shown either way.
      const std::size_t end = source.find('\'', i + (source.compare(i + 1, 1, "\\") == 0 ? 3 : 2));
      advance_to(end != std::string::npos && end - i <= 8 ? end + 1 : i + 1);
    } else {
      advance_to(i + 1);
    }
  }
  return found;
}

// Characters that draw nothing of their own: they join or select the look of their neighbour.
bool draws_nothing(char32_t c) {
  return c < 0x20 || (c >= 0x200B && c <= 0x200F) || (c >= 0x2060 && c <= 0x2064) || (c >= 0xFE00 && c <= 0xFE0F);
}

// A character of the emoji planes, or one that a following U+FE0F asks to be drawn as emoji.
bool wants_colour(char32_t c, char32_t next) { return c >= 0x1F000 || next == 0xFE0F; }

QFont interface_font() {
  // The family every view's text names (Style.family); the default font is the same.
  QFont font(QStringLiteral("Roboto"));
  font.setPixelSize(32);
  return font;
}

// The glyph runs Qt lays the text out in: a glyph index 0 is the missing-glyph box.
bool covered(const QString& text) {
  QTextLayout layout(text, interface_font());
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  int glyphs = 0;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    for (const quint32 glyph : run.glyphIndexes()) {
      if (glyph == 0) return false;
      ++glyphs;
    }
  }
  return glyphs > 0;
}

// Drawn in black on white without coloured edges, a colour emoji leaves pixels that are far
// from grey (the eye's brown iris is the palest of them).
bool drawn_in_colour(const QString& text) {
  QImage image(96, 64, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    QFont font = interface_font();
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, 96, 64), Qt::AlignCenter, text);
  }
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      const int high = std::max({pixel.red(), pixel.green(), pixel.blue()});
      const int low = std::min({pixel.red(), pixel.green(), pixel.blue()});
      if (high - low > 40) return true;
    }
  }
  return false;
}

std::string where(const std::filesystem::path& root, const std::filesystem::path& file, int line) {
  return std::filesystem::relative(file, root).string() + ":" + std::to_string(line);
}

// Where a character was first met, and how it is asked to look there.
struct Use {
  std::string where;
  bool colour = false;
};

void collect(std::map<char32_t, Use>& uses, const std::filesystem::path& root, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const bool qml = file.extension() == ".qml";
  for (const Literal& literal : literals_of(text.str(), qml)) {
    const std::u32string chars = QString::fromStdString(literal.text).toStdU32String();
    for (std::size_t k = 0; k < chars.size(); ++k) {
      const char32_t c = chars[k];
      if (c < 0x7F || draws_nothing(c)) continue;
      auto [use, first] = uses.try_emplace(c);
      if (first) use->second.where = where(root, file, literal.line);
      use->second.colour = use->second.colour || wants_colour(c, k + 1 < chars.size() ? chars[k + 1] : 0);
    }
  }
}

TEST(TextCoverageTest, EveryCharacterOfTheViewsAndTheShellsTextsIsDrawnAndEmojiInColour) {
  const char* root_text = std::getenv("VARKEL_SOURCE_ROOT");
  ASSERT_NE(root_text, nullptr) << "VARKEL_SOURCE_ROOT names the source tree";
  const std::filesystem::path root(root_text);
  std::map<char32_t, Use> uses;
  for (const char* folder : {"desktop/qml", "desktop/shell/include", "desktop/shell/src", "desktop/qt/src",
                             "desktop/qt/include", "session/include"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
      const auto extension = entry.path().extension();
      if (extension == ".qml" || extension == ".cpp" || extension == ".hpp") collect(uses, root, entry.path());
    }
  }
  // The tables of the tool popups are among them.
  ASSERT_TRUE(uses.contains(U'～'));
  ASSERT_TRUE(uses.contains(U'🧪'));
  for (const auto& [c, use] : uses) {
    const QString text = QString::fromUcs4(&c, 1);
    const auto name =
        QStringLiteral("U+%1 %2").arg(QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(4, u'0'), text);
    EXPECT_TRUE(covered(text)) << name.toStdString() << " (" << use.where << ") has no glyph in Roboto or its fallbacks";
    if (use.colour) {
      EXPECT_TRUE(drawn_in_colour(text)) << name.toStdString() << " (" << use.where << ") is not drawn in colour";
    }
  }
}

}  // namespace
}  // namespace varkel_desktop_qt
