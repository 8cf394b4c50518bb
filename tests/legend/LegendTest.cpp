#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>

#include "PdfText.h"
#include "QtPrinters.h"
#include "keys/BoardTerminals.h"
#include "keys/Roles.h"
#include "legend/Legend.h"
#include "state/Codeset.h"
#include "state/CodesetFile.h"

namespace pallix::test {
namespace {

// A page that records what is drawn on it: the rectangles outlined with a pen, and each piece of
// text at its starting point. The page is in points, so drawing it needs no scaling.
class RecordingPage : public QPaintDevice {
public:
    explicit RecordingPage(QSizeF size) : size_(size) {}

    struct Text {
        QPointF at;
        QString text;
    };
    std::vector<QRectF> outlines;
    std::vector<Text> texts;

    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return qRound(size_.width());
            case PdmHeight:
                return qRound(size_.height());
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 72;
            case PdmDepth:
                return 32;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return int(QPaintDevice::devicePixelRatioFScale());
            default:
                return QPaintDevice::metric(metric);
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(RecordingPage& page) : QPaintEngine(AllFeatures), page_(page) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        Type type() const override { return User; }
        void drawRects(const QRectF* rects, int count) override {
            if (painter()->pen().style() == Qt::NoPen) return;
            page_.outlines.insert(page_.outlines.end(), rects, rects + count);
        }
        void drawTextItem(const QPointF& at, const QTextItem& item) override {
            page_.texts.push_back({painter()->transform().map(at), item.text()});
        }

    private:
        RecordingPage& page_;
    };

    QSizeF size_;
    mutable Engine engine_{*this};
};

class LegendTest : public ::testing::Test {
protected:
    // Codeset K with a distinct key on every input, labelled by layer and input: "j0" for a
    // joystick direction, "n8" for a normal input, "s40" for a shifted one.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        codeset.CurrentSet = QStringLiteral("K");
        codeset.CodesetName = QStringLiteral("FIXTURE PANEL");
        codeset.LaunchTarget = QStringLiteral("/games/panel.sh");
        for (int i = 0; i < Codeset::kInputs; ++i) {
            const auto index = static_cast<std::size_t>(i);
            codeset.KeyPos[index] = static_cast<short>(130 + i);  // no key of the keyboard
            codeset.KeyLabel[index] = labelOf(i);
        }
    }

    static QString labelOf(int input) {
        const char* layer = input < 8 ? "j" : input < 40 ? "n" : "s";
        return QString::fromLatin1(layer) + QString::number(input);
    }

    // The legend's PDF text, with runs of white space made single spaces.
    QString pdfOf(const Codeset& c) {
        const QString path = dir.filePath(QStringLiteral("legend.pdf"));
        const std::optional<QString> problem =
            legend::writeLegendFile(c, noRoles(), path, QPageSize(QPageSize::A4));
        EXPECT_FALSE(problem) << *problem;
        const std::optional<QString> text = pdfText(path);
        if (!text) return {};
        return text->simplified();
    }

    static const roles::InputRoles& noRoles() {
        static const roles::InputRoles none = [] {
            roles::InputRoles roles;
            roles.fill(roles::kNone);
            return roles;
        }();
        return none;
    }

    static QSet<QString> words(const QString& text) {
        const QStringList list = text.split(u' ', Qt::SkipEmptyParts);
        return QSet<QString>(list.begin(), list.end());
    }

    QTemporaryDir dir;
    Codeset codeset;
};

TEST_F(LegendTest, ThePdfShowsEveryTerminalAndTheKeysOfBothLayers) {
    if (!pdfTextInstalled()) GTEST_SKIP() << kNoPdfText;
    const QString text = pdfOf(codeset);
    const QSet<QString> found = words(text);
    for (const auto* row : {&board::kTopRow, &board::kBottomRow})
        for (const board::Terminal& t : *row) {
            EXPECT_TRUE(found.contains(QString::fromLatin1(t.name))) << t.name;
            EXPECT_TRUE(found.contains(labelOf(t.normal))) << labelOf(t.normal);
            if (t.shifted >= 0) {
                EXPECT_TRUE(found.contains(labelOf(t.shifted))) << labelOf(t.shifted);
            }
        }
    EXPECT_TRUE(text.contains(QStringLiteral("Codeset K: FIXTURE PANEL"))) << text;
    EXPECT_TRUE(text.contains(QStringLiteral("/games/panel.sh"))) << text;
    EXPECT_TRUE(text.contains(QStringLiteral("No key stands on two inputs live at once."))) << text;
}

TEST_F(LegendTest, KeysOnMoreThanOneInputAreListedByTerminalAndLayer) {
    if (!pdfTextInstalled()) GTEST_SKIP() << kNoPdfText;
    // L Shift on both layers of terminal 1 (inputs 30 and 62), never live together, and on X's
    // shifted layer (65), live with 62; Up on both joysticks.
    for (const auto& [input, key, label] :
         {std::tuple{30, 44, "LSh"}, std::tuple{62, 44, "LSh"}, std::tuple{65, 44, "LSh"},
          std::tuple{0, 83, "Up"}, std::tuple{7, 83, "Up"}}) {
        codeset.KeyPos[std::size_t(input)] = static_cast<short>(key);
        codeset.KeyLabel[std::size_t(input)] = QString::fromLatin1(label);
    }
    const QString text = pdfOf(codeset);
    EXPECT_TRUE(text.contains(
        QStringLiteral("Keys on two inputs live at once: LSh (L Shift): 1 (shifted), X (shifted); "
                       "Up (key 83): U1, U2.")))
        << text;
    // The full name of a key appears where it fits.
    EXPECT_TRUE(words(text).contains(QStringLiteral("Shift"))) << text;
}

// Codeset A as shipped, each input labelled with its number so that what is drawn names its input.
Codeset numberedA() {
    QFile file(QStringLiteral(PALLIX_SHIPPED_CONFIG "/A.pxz"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const codesetfile::ParseResult read = codesetfile::parse(file.readAll());
    EXPECT_TRUE(read.ok());
    Codeset a;
    if (read.ok()) codesetfile::apply(*read.contents, a);
    for (int i = 0; i < Codeset::kInputs; ++i)
        a.KeyLabel[std::size_t(i)] = QStringLiteral("#%1").arg(i);
    return a;
}

TEST_F(LegendTest, TheShippedCodesetAFramesOnlyTheKeysSharedInOneShiftState) {
    const Codeset a = numberedA();
    const QSizeF size(842, 595);  // A4 landscape in points
    RecordingPage page(size);
    QPainter painter(&page);
    legend::drawLegend(painter, QRectF(QPointF(0, 0), size), a, roles::defaults(),
                       QPageSize(QPageSize::A4));
    painter.end();

    std::vector<int> framed;
    for (const QRectF& outline : page.outlines)
        for (const RecordingPage::Text& text : page.texts)
            if (text.text.startsWith(u'#') && outline.contains(text.at))
                framed.push_back(text.text.mid(1).toInt());
    std::sort(framed.begin(), framed.end());
    // Four keys, each on three shifted-layer inputs: P (40, 44, 45), Esc (42, 46, 47), Tab (54,
    // 62, 70) and Entr (55, 60, 68). Its keys on both layers of a terminal are not framed.
    EXPECT_EQ(framed, (std::vector<int>{40, 42, 44, 45, 46, 47, 54, 55, 60, 62, 68, 70}));
}

// Each input's role stands under its key, in its own box: the key, its full name where there is
// room, and the role in one or two lines.
TEST_F(LegendTest, EachInputsRoleStandsUnderItsKey) {
    const Codeset a = numberedA();
    const QSizeF size(842, 595);
    RecordingPage page(size);
    QPainter painter(&page);
    const legend::InputBoxes boxes = legend::drawLegend(
        painter, QRectF(QPointF(0, 0), size), a, roles::defaults(), QPageSize(QPageSize::A4));
    painter.end();
    const struct {
        int input;
        QStringList lines;  // top to bottom
    } cases[] = {
        {30, {"#30", "L Ctrl", "Player 1", "Button 1"}},  // terminal 1
        {0, {"#0", "Player 1", "Up"}},                    // U1: no room for the full name
        {62, {"#62", "Tab", "Menu"}},                     // 1 shifted
        {13, {"#13", "6", "Player 2", "Coin"}},           // L
        {32, {"#32", "F1"}},                              // W: no role
    };
    for (const auto& c : cases) {
        std::vector<RecordingPage::Text> inside;
        for (const RecordingPage::Text& text : page.texts)
            if (boxes[std::size_t(c.input)].contains(text.at)) inside.push_back(text);
        std::sort(inside.begin(), inside.end(),
                  [](const auto& x, const auto& y) { return x.at.y() < y.at.y(); });
        QStringList lines;
        for (const RecordingPage::Text& text : inside) lines << text.text;
        EXPECT_EQ(lines, c.lines) << c.input;
    }
}

TEST_F(LegendTest, AnInputWithoutAKeyIsDrawnEmptyAndIsNeverADuplicate) {
    if (!pdfTextInstalled()) GTEST_SKIP() << kNoPdfText;
    Codeset empty;
    empty.CurrentSet = QStringLiteral("E");
    empty.CodesetName = QStringLiteral("NO NAME");
    empty.LaunchTarget = kNoLaunchTarget;
    empty.KeyLabel.fill(QStringLiteral("ghost"));  // labels of inputs whose key number is 0
    const QString text = pdfOf(empty);
    EXPECT_FALSE(text.contains(QStringLiteral("ghost"))) << text;
    EXPECT_TRUE(text.contains(QStringLiteral("No key stands on two inputs live at once."))) << text;
    EXPECT_TRUE(text.contains(QStringLiteral("Starts no application"))) << text;
    EXPECT_TRUE(words(text).contains(QStringLiteral("U2"))) << text;
}

TEST_F(LegendTest, ThePictureIsALandscapePageAtLeast1600PixelsWide) {
    const struct {
        QPageSize::PageSizeId page;
        QSize size;
    } cases[] = {{QPageSize::A4, {1754, 1240}}, {QPageSize::Letter, {1650, 1275}}};
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("legend.PNG"));
        ASSERT_FALSE(legend::writeLegendFile(codeset, noRoles(), path, QPageSize(c.page)));
        const QImage picture(path, "PNG");
        EXPECT_EQ(picture.size(), c.size);
        EXPECT_GE(picture.width(), 1600);
        EXPECT_EQ(picture.pixelColor(2, 2), QColor(Qt::white));  // white paper
    }
}

TEST_F(LegendTest, ThePaperFollowsTheLocale) {
    const struct {
        const char* locale;
        QPageSize::PageSizeId page;
    } cases[] = {{"en_US", QPageSize::Letter}, {"fr_CA", QPageSize::Letter},
                 {"es_MX", QPageSize::Letter}, {"en_GB", QPageSize::A4},
                 {"de_DE", QPageSize::A4},     {"C", QPageSize::A4}};
    for (const auto& c : cases)
        EXPECT_EQ(legend::pageSizeFor(QLocale(QString::fromLatin1(c.locale))).id(), c.page)
            << c.locale;
}

}  // namespace
}  // namespace pallix::test
