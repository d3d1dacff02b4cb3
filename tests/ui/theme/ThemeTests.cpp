/*
 * Checks the theme presets as plain values, then how widgets pick a theme up, and last how folder
 * names turn into hues. Themes supplies the presets and falls back to Paper for an id it does not
 * know; accessible() derives a variant from a preset. ThemeEnvironment attaches a theme to a
 * widget, and the parts below it take the nearest one, both on a change and when they join a
 * window late. Palette stands apart from the themes and maps a name and a depth to one of eight
 * hues. The tests share no state, and those that alter a theme work on a copy.
 */
#include "core/foundation/UserDefaults.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/Palette.hpp"
#include "ui/theme/Placeholder.hpp"
#include "ui/theme/LabelInk.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include "support/TestSupport.hpp"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Leaves alpha out and gives upper case, so expected values in the tables are written as
// "#F6F3EC". Comparisons that call name() directly need lower case instead.
QString hexOf(const QColor& c) { return c.name(QColor::HexRgb).toUpper(); }

TEST(ThemeTest, PresetsInSettingsOrderWithExactColours)
{
    const auto& all = Themes::all();
    // Fatal on purpose: the loop below indexes five entries and would read past the end of a
    // shorter list.
    ASSERT_EQ(all.size(), 5u);
    const QStringList ids{"paper", "slate", "forest", "ocean", "aurora"};
    const QStringList names{"Paper", "Slate", "Forest", "Ocean", "Aurora"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(all[size_t(i)].id, ids[i]);
        EXPECT_EQ(all[size_t(i)].name, names[i]);
        EXPECT_EQ(all[size_t(i)].cornerCard, 16);
        EXPECT_EQ(all[size_t(i)].cornerControl, 10);
        EXPECT_EQ(all[size_t(i)].cornerPill, 999);
    }
    // A sample of every role across the presets.
    struct Case {
        const Theme& theme;
        const char* paper;
        const char* card;
        const char* ink;
        const char* accent;
        const char* onAccent;
        const char* warn;
    };
    const Case cases[] = {
        {Themes::paper(), "#F6F3EC", "#FFFFFF", "#16191F", "#2E859E", "#FFFFFF", "#A3542A"},
        {Themes::slate(), "#16181D", "#212530", "#F2F0EA", "#4FB8D0", "#0C1013", "#E0A06A"},
        {Themes::forest(), "#EEF1E8", "#FBFCF8", "#1E2A17", "#3E7C4E", "#FFFFFF", "#9A6B2A"},
        {Themes::ocean(), "#0F1B26", "#172633", "#EAF1F6", "#49A6C9", "#07131B", "#E0AE6A"},
        {Themes::aurora(), "#14121D", "#1E1B2B", "#F0EDF7", "#8E7BE0", "#0C0A14", "#E0A86A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme.id.toStdString());
        EXPECT_EQ(hexOf(c.theme.paper), c.paper);
        EXPECT_EQ(hexOf(c.theme.card), c.card);
        EXPECT_EQ(hexOf(c.theme.ink), c.ink);
        EXPECT_EQ(hexOf(c.theme.accent), c.accent);
        EXPECT_EQ(hexOf(c.theme.onAccent), c.onAccent);
        EXPECT_EQ(hexOf(c.theme.warn), c.warn);
    }
    // Spot checks for roles the table has no column for, each taken from one preset.
    EXPECT_EQ(hexOf(Themes::aurora().used), "#E07AA8");
    EXPECT_EQ(hexOf(Themes::ocean().free), "#64B79C");
    EXPECT_EQ(hexOf(Themes::forest().accentDeep), "#2C5A38");
    EXPECT_EQ(hexOf(Themes::slate().faint), "#6A7180");
    EXPECT_EQ(hexOf(Themes::paper().cardAlt), "#F0ECE1");
    EXPECT_EQ(hexOf(Themes::paper().muted), "#5B6170");
}

TEST(ThemeTest, TranslucentLinesKeepTheirComponents)
{
    const QColor paperLine = Themes::paper().line;
    // The tolerance is tight enough to notice a colour cut to eight bits a channel: 0.086 would
    // become 22/255, about 0.0863, which is off by nearly 0.0003. QColor's 16-bit channels stay
    // well within 0.0001.
    EXPECT_NEAR(paperLine.redF(), 0.086, 1e-4);
    EXPECT_NEAR(paperLine.greenF(), 0.098, 1e-4);
    EXPECT_NEAR(paperLine.blueF(), 0.122, 1e-4);
    EXPECT_NEAR(paperLine.alphaF(), 0.09, 1e-4);
    EXPECT_NEAR(Themes::forest().line.greenF(), 0.18, 1e-4);
    EXPECT_NEAR(Themes::forest().line.alphaF(), 0.12, 1e-4);
    // rgb() reports full alpha in its top byte, so the mask leaves just the colour: white, whose
    // faintness comes from the alpha checked on the next line.
    EXPECT_EQ(Themes::ocean().line.rgb() & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NEAR(Themes::ocean().line.alphaF(), 0.09, 1e-4);
}

TEST(ThemeTest, LookupFallsBackToPaperAndFindsDarkOcean)
{
    // An empty id is also what a setting that was never stored yields, so a first start draws as
    // Paper.
    EXPECT_EQ(Themes::forID(QString()), Themes::paper());
    EXPECT_EQ(Themes::forID("neon"), Themes::paper());
    EXPECT_EQ(Themes::forID("Ocean"), Themes::paper()); // ids are exact
    const Theme& ocean = Themes::forID("ocean");
    EXPECT_EQ(ocean.id, "ocean");
    EXPECT_EQ(ocean.colorScheme, ColorScheme::dark);
    EXPECT_EQ(hexOf(ocean.paper), "#0F1B26");
    EXPECT_EQ(Themes::forID("forest").colorScheme, ColorScheme::light);
}

TEST(ThemeTest, UnknownStoredIdStaysInSettingsButDrawsAsPaper)
{
    QTemporaryDir dir;
    // A file of its own in a temporary folder keeps the test away from the real preferences. The
    // key is not there yet, so value() gives an invalid variant and toString() an empty id.
    UserDefaults defaults(dir.filePath("prefs.ini"));
    EXPECT_EQ(Themes::forID(defaults.value("themeID").toString()), Themes::paper());
    defaults.setValue("themeID", "neon");
    defaults.sync();
    // A second object on the same path shows that the value went through the file and was not just
    // held in memory by the first.
    UserDefaults reread(dir.filePath("prefs.ini"));
    EXPECT_EQ(Themes::forID(reread.value("themeID").toString()), Themes::paper());
    // The fallback happens at lookup alone; the stored id is neither corrected nor removed.
    EXPECT_EQ(reread.value("themeID").toString(), "neon");
}

TEST(ThemeTest, AccessibleVariant)
{
    for (const Theme& theme : Themes::all()) {
        SCOPED_TRACE(theme.id.toStdString());
        // The first flag asks for more contrast, the second for less transparency. With neither
        // set the result must equal the preset in every field.
        EXPECT_EQ(theme.accessible(false, false), theme);

        const Theme reduced = theme.accessible(false, true);
        EXPECT_EQ(reduced.line, theme.muted);
        EXPECT_EQ(reduced.muted, theme.muted);
        EXPECT_EQ(reduced.faint, theme.faint);
        // Changing one field of a copy and comparing whole themes proves that nothing besides the
        // line differs, which the single checks above could not.
        Theme onlyLine = theme;
        onlyLine.line = theme.muted;
        EXPECT_EQ(reduced, onlyLine);

        // Contrast wins over the other flag: the line becomes ink whether transparency is reduced
        // or not, never the muted tone that the second flag alone gives.
        for (const bool transparency : {false, true}) {
            const Theme contrast = theme.accessible(true, transparency);
            EXPECT_EQ(contrast.line, theme.ink);
            EXPECT_EQ(contrast.muted, theme.ink);
            EXPECT_EQ(contrast.faint, theme.ink);
            EXPECT_EQ(contrast.faintText, theme.ink);
            // Surfaces and accent stay as they were, so a high-contrast theme is still
            // recognisable and keeps its id.
            EXPECT_EQ(contrast.paper, theme.paper);
            EXPECT_EQ(contrast.accent, theme.accent);
            EXPECT_EQ(contrast.id, theme.id);
        }
    }
}

// The text tones of each theme read on each surface a text lies on; the
// tones for hairlines and icons keep the palette's values.
TEST(ThemeTest, TextTonesReadOnEverySurface)
{
    for (const Theme& theme : Themes::all()) {
        // Four text roles on three surfaces make twelve pairs a theme, 60 over the five presets.
        // The first entry spells out std::pair so that the element type can be deduced; the bare
        // braces after it convert to that type.
        for (const auto& [role, name] : {std::pair{&Theme::ink, "ink"}, {&Theme::muted, "muted"},
                                         {&Theme::faintText, "faintText"}, {&Theme::accentText, "accentText"}}) {
            for (const auto& [surface, where] :
                 {std::pair{&Theme::paper, "paper"}, {&Theme::card, "card"}, {&Theme::cardAlt, "cardAlt"}}) {
                EXPECT_GE(LabelInk::contrast(theme.*role, theme.*surface), LabelInk::kReadable)
                    << theme.id.toStdString() << ": " << name << " on " << where;
            }
        }
    }
    // faint is absent from the roles above because faintText is the tone meant for text. Pinning
    // faint and accentDeep here stops someone from darkening or lightening them to satisfy the
    // contrast rule.
    EXPECT_EQ(Themes::paper().faint.name(), "#969ca8");
    EXPECT_EQ(Themes::slate().accentDeep.name(), "#2e859e");
}

TEST(ThemeTest, EqualityComparesEveryField)
{
    Theme changed = Themes::paper();
    EXPECT_EQ(changed, Themes::paper());
    // The presets use 10, so 11 is the smallest step that has to be noticed.
    changed.cornerControl = 11;
    EXPECT_NE(changed, Themes::paper());
    // Starting over from the preset makes the next difference come from warn alone.
    changed = Themes::paper();
    changed.warn = QColor(1, 2, 3);
    EXPECT_NE(changed, Themes::paper());
}

TEST(ThemeTest, FontPresets)
{
    struct Case {
        QFont font;
        qreal size;
        int weight;
    };
    const Case cases[] = {
        {Fonts::qvDisplay(), 38, QFont::Bold},   {Fonts::qvTitle(), 21, QFont::DemiBold},
        {Fonts::qvHeadline(), 15, QFont::DemiBold}, {Fonts::qvBody(), 13, QFont::Normal},
        {Fonts::qvBodyMedium(), 13, QFont::Medium}, {Fonts::qvCaption(), 11.5, QFont::Normal},
        {Fonts::qvLabel(), 11, QFont::DemiBold},
    };
    for (const auto& c : cases) {
        // The size is read through designSize() and not from the font directly; it has to return
        // fractions unrounded, as the caption's 11.5 shows.
        EXPECT_DOUBLE_EQ(Fonts::designSize(c.font), c.size);
        EXPECT_EQ(c.font.weight(), c.weight);
    }
}

TEST(ThemeTest, EnvironmentInheritsAndNotifiesOnRealChange)
{
    QWidget root;
    auto* middle = new QWidget(&root);
    auto* leaf = new QWidget(middle);
    // No widget in the chain has a theme yet, so the lookup ends at the default, Paper.
    EXPECT_EQ(ThemeEnvironment::theme(leaf), Themes::paper());
    ThemeEnvironment::setTheme(&root, Themes::slate());
    EXPECT_EQ(ThemeEnvironment::theme(leaf), Themes::slate());
    // The override on middle is nearer to leaf than the one on root, so it wins for leaf; root
    // itself must not be affected by a theme set below it.
    ThemeEnvironment::setTheme(middle, Themes::aurora());
    EXPECT_EQ(ThemeEnvironment::theme(leaf), Themes::aurora());
    EXPECT_EQ(ThemeEnvironment::theme(&root), Themes::slate());
    // Clearing removes the override instead of setting a default, so leaf sees Slate from root
    // again and not Paper.
    ThemeEnvironment::clearTheme(middle);
    EXPECT_EQ(ThemeEnvironment::theme(leaf), Themes::slate());

    auto* label = sectionLabel("Disk storage", &root);
    EXPECT_EQ(label->text(), "DISK STORAGE");
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Themes::slate().faintText);
    // The label is compared straight after the call, with no event processing between, so a
    // section label has to recolour before setTheme() returns.
    ThemeEnvironment::setTheme(&root, Themes::forest());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Themes::forest().faintText);
    EXPECT_NEAR(label->font().letterSpacing(), 0.6, 0.02);
}

// Parts built and polished before they were put into their window, as a
// screen builds a page off to the side, take the window's theme once shown.
TEST(ThemeTest, PartsPolishedBeforeTheyJoinTheirWindowTakeItsThemeWhenShown)
{
    QWidget window;
    ThemeEnvironment::setTheme(&window, Themes::slate());
    auto* column = new QVBoxLayout(&window);
    const Placeholder empty = Placeholder::make("doc.on.doc", "Nothing yet", "A short explanation.");
    auto* styled = new QLabel("Styled");
    styleLabel(styled, Fonts::qvBody(), &Theme::muted);
    // Has no parent until it is added to the column below, so its parts cannot find the window's
    // theme while they are built. From then on the window owns it.
    auto* page = new QWidget;
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->addWidget(empty.widget);
    pageColumn->addWidget(styled);
    auto* path = new WrapAnywhereText("/home/a/very/long/path", Fonts::qvCaption(), &Theme::faint, page);
    pageColumn->addWidget(path);
    // The markup in the name is deliberate: a file name may contain such characters and must
    // appear as typed, which the plain text format checked below guarantees.
    QLabel* name = plainLabel("<b>name</b>", Fonts::qvCaption(), &Theme::muted, page);
    pageColumn->addWidget(name);
    // Polishing by hand forces each part to settle its colours while the page is still detached.
    for (QWidget* part : page->findChildren<QWidget*>()) {
        part->ensurePolished();
    }
    // Confirms the starting position: the parts have fallen back to Paper. If they had Slate
    // already, the checks after show() would prove nothing.
    ASSERT_EQ(empty.title->palette().color(QPalette::WindowText), Themes::paper().ink);
    column->addWidget(page);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(empty.title->palette().color(QPalette::WindowText), Themes::slate().ink);
    EXPECT_EQ(empty.caption->palette().color(QPalette::WindowText), Themes::slate().muted);
    EXPECT_EQ(styled->palette().color(QPalette::WindowText), Themes::slate().muted);
    // This part is compared through the Text role, the labels through WindowText.
    EXPECT_EQ(path->palette().color(QPalette::Text), Themes::slate().faint);
    EXPECT_EQ(name->palette().color(QPalette::WindowText), Themes::slate().muted);
    EXPECT_EQ(name->textFormat(), Qt::PlainText);

    // A second change, now with everything in place, shows that the parts keep following the
    // window and did not just pick up a theme once when shown. Again no events are processed
    // before the comparison.
    ThemeEnvironment::setTheme(&window, Themes::forest());
    EXPECT_EQ(empty.title->palette().color(QPalette::WindowText), Themes::forest().ink);
    EXPECT_EQ(styled->palette().color(QPalette::WindowText), Themes::forest().muted);
    EXPECT_EQ(path->palette().color(QPalette::Text), Themes::forest().faint);
    EXPECT_EQ(name->palette().color(QPalette::WindowText), Themes::forest().muted);
    // Recolouring must leave the font as it was given at construction.
    EXPECT_EQ(name->font(), Fonts::qvCaption());
}

TEST(PaletteTest, FolderHues)
{
    struct Case {
        const char* name;
        int depth;
        int hue;
    };
    // Known names ignore case and depth: "Downloads" at 0, "DOWNLOADS" at 7 and "downloads" at 3
    // all give hue 1. For other names depth counts, as the empty name shows, with hue 5 at depth 0
    // and 6 at depth 1.
    const Case cases[] = {
        {"Downloads", 0, 1},     {"DOWNLOADS", 7, 1},    {"downloads", 3, 1}, {"Pictures", 2, 0},
        {"photos", 0, 0},        {"Documents", 0, 2},    {"Library", 9, 3},   {"Music", 0, 4},
        {"Desktop", 0, 5},       {"Movies", 0, 6},       {"my-video", 0, 6},  {"Developer", 0, 6},
        {"dev", 4, 6},           {"Applications", 0, 7}, {"", 0, 5},          {"", 1, 6},
        {"a", 0, 6},             {"Xcode", 0, 0},        {"Caches", 3, 7},    {"node_modules", 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Palette::hueIndex(QString::fromUtf8(c.name), c.depth), c.hue);
        // Ties the two functions together: color() must return the entry of folderHues() that
        // hueIndex() points at.
        EXPECT_EQ(Palette::color(QString::fromUtf8(c.name), c.depth), Palette::folderHues()[size_t(c.hue)]);
    }
    // Two UTF-8 bytes for é.
    EXPECT_EQ(Palette::hueIndex(QString::fromUtf8("\xC3\xA9"), 0), 1);
    // No final s: not the named hue, the hash decides (and depth matters).
    EXPECT_FALSE(Palette::namedColor("Download").has_value());
    EXPECT_NE(Palette::hueIndex("Download", 0), Palette::hueIndex("Download", 1));
    EXPECT_EQ(hexOf(Palette::folderHues()[0]), "#8CB8DB");
    EXPECT_EQ(hexOf(Palette::folderHues()[4]), "#F2DB9E");
    EXPECT_EQ(hexOf(Palette::folderHues()[7]), "#9AA6D8");
}

TEST(PaletteTest, LongNamesNeverStopTheProgram)
{
    // Many bytes wrap the 64-bit hash repeatedly; every result stays a hue.
    for (int length : {1, 13, 64, 500}) {
        // The negative depth matters because a signed remainder in C++ can be negative, and such
        // an index would fall outside the eight hues. The large one tests the other end.
        for (int depth : {0, 1, 1000000, -5}) {
            const int hue = Palette::hueIndex(QString(length, QChar(u'z')), depth);
            EXPECT_GE(hue, 0);
            EXPECT_LT(hue, 8);
        }
    }
}

} // namespace
