/*
 * Checks the themed controls in two ways: by asking for computed values such as looks, widths and
 * geometry, and by painting a widget into an image and reading single pixels. A theme or snapshot
 * mode set on a root widget through ThemeEnvironment has to reach the controls below it; where a
 * test sets no theme, the colours it expects are paper's. Tests that depend on layout or on queued
 * work show their widgets and run the event loop before they look. The scroll tests share a
 * fixture that plays the store of remembered offsets, so they can see both what is read and what
 * is written.
 */
#include "ui/shell/QuorvaneMark.hpp"
#include "ui/theme/CountBadge.hpp"
#include "ui/theme/DonutMeter.hpp"
#include "ui/theme/IconChipButton.hpp"
#include "ui/theme/Meters.hpp"
#include "ui/theme/MiniBarRow.hpp"
#include "ui/theme/Placeholder.hpp"
#include "ui/theme/QVButton.hpp"
#include "ui/theme/QVCard.hpp"
#include "ui/theme/QVSplitView.hpp"
#include "ui/theme/RememberedScrollPosition.hpp"
#include "ui/theme/SegmentedPill.hpp"
#include "ui/theme/SnapScroll.hpp"
#include "ui/theme/StackedBar.hpp"
#include "ui/theme/StatRow.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include "support/FixtureTools.hpp"
#include "support/TestSupport.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace qv;

namespace {

TEST(CardTest, RadiusDefaultsToThemeAndZeroStaysSquare)
{
    // The radius is optional: nullopt takes the theme's value, 16 in slate, while an explicit 0.0
    // is a real choice and must not be treated as "not given".
    QWidget root;
    ThemeEnvironment::setTheme(&root, Themes::slate());
    QVCard themed(12, std::nullopt, &root);
    QVCard square(12, 0.0, &root);
    EXPECT_EQ(themed.effectiveRadius(), 16);
    EXPECT_EQ(square.effectiveRadius(), 0);
    EXPECT_EQ(themed.contentLayout()->contentsMargins(), QMargins(12, 12, 12, 12));

    // The square card still draws its border at the very edge.
    square.resize(40, 30);
    QImage image(square.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    square.render(&image);
    const QColor corner = image.pixelColor(0, 0);
    const QColor middle = image.pixelColor(20, 15);
    EXPECT_NE(corner, middle);
    EXPECT_EQ(middle, Themes::slate().card);
}

// Kind × enabled × pressed → the face, in a light and a dark theme; each
// disabled face differs from its enabled one in background and label.
TEST(ButtonTest, LookOfEachKindAndState)
{
    using Kind = QVButton::Kind;
    using Role = QColor Theme::*;
    // Pressed matters only while the button is enabled, so the two disabled rows of each kind
    // expect the same face. The opacity belongs to the background alone: a pressed secondary
    // button fades its card colour to 0.6 but keeps label and border at full strength.
    const struct {
        Kind kind;
        bool enabled;
        bool pressed;
        Role background;
        qreal opacity;
        Role label;
        Role border; // nullptr: fully transparent
    } cases[] = {
        {Kind::primary, true, false, &Theme::ink, 1.0, &Theme::card, nullptr},
        {Kind::primary, true, true, &Theme::ink, 0.82, &Theme::card, nullptr},
        {Kind::primary, false, false, &Theme::cardAlt, 1.0, &Theme::muted, &Theme::line},
        {Kind::primary, false, true, &Theme::cardAlt, 1.0, &Theme::muted, &Theme::line},
        {Kind::secondary, true, false, &Theme::card, 1.0, &Theme::ink, &Theme::line},
        {Kind::secondary, true, true, &Theme::card, 0.6, &Theme::ink, &Theme::line},
        {Kind::secondary, false, false, &Theme::cardAlt, 1.0, &Theme::faint, &Theme::line},
        {Kind::secondary, false, true, &Theme::cardAlt, 1.0, &Theme::faint, &Theme::line},
    };
    for (const Theme* t : {&Themes::paper(), &Themes::ocean()}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 kind %2 enabled %3 pressed %4")
                             .arg(t->id)
                             .arg(int(c.kind))
                             .arg(c.enabled)
                             .arg(c.pressed)
                             .toStdString());
            const QVButton::Look look = QVButton::look(c.kind, *t, c.enabled, c.pressed);
            QColor background = (*t).*c.background;
            // The opacity multiplies the alpha the theme colour already has. Setting it outright
            // would give a wrong expectation for a theme whose colour is itself translucent.
            background.setAlphaF(background.alphaF() * c.opacity);
            EXPECT_EQ(look.background, background);
            EXPECT_EQ(look.label, (*t).*c.label);
            if (c.border) {
                EXPECT_EQ(look.border, (*t).*c.border);
            } else {
                // Only the alpha is compared, because the colour channels of a fully transparent
                // border are never seen.
                EXPECT_EQ(look.border.alpha(), 0);
            }
            EXPECT_EQ(look.radius, c.kind == Kind::primary ? t->cornerPill : t->cornerControl);
        }
        for (const Kind kind : {Kind::primary, Kind::secondary}) {
            const auto on = QVButton::look(kind, *t, true, false);
            const auto off = QVButton::look(kind, *t, false, false);
            EXPECT_NE(on.background, off.background);
            EXPECT_NE(on.label, off.label);
        }
    }
}

// The painted face follows the enabled state: a disabled button is drawn in
// its disabled look, and enabling it again restores the enabled one.
TEST(ButtonTest, PaintedFaceFollowsEnabledState)
{
    for (const QVButton::Kind kind : {QVButton::Kind::primary, QVButton::Kind::secondary}) {
        QVButton button(kind, "Save comparison point");
        ThemeEnvironment::setTheme(&button, Themes::paper());
        button.resize(button.sizeHint());
        // Paints the button afresh on each call, over red, so an unpainted face would show up as
        // red. The pixel is centred across the width but only 3 down from the top, which keeps it
        // inside the border and above the label.
        auto faceAt = [&] {
            QImage image(button.size(), QImage::Format_ARGB32);
            image.fill(Qt::red);
            button.render(&image);
            return image.pixelColor(button.width() / 2, 3);
        };
        // Disabled comes first, so that the second check proves the way back: a face kept from the
        // disabled state would still show cardAlt.
        button.setEnabled(false);
        EXPECT_EQ(faceAt(), Themes::paper().cardAlt) << int(kind);
        button.setEnabled(true);
        EXPECT_EQ(faceAt(), QVButton::look(kind, Themes::paper(), true, false).background) << int(kind);
    }
}

TEST(ButtonTest, NaturalAndFullWidth)
{
    // Both buttons sit in the same 500-wide column and differ in their second argument: false
    // keeps the width of the content, true takes what the layout offers.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* natural = new QVPrimaryButton("Scan", false);
    auto* wide = new QVSecondaryButton("Scan", true);
    column->addWidget(natural);
    column->addWidget(wide);
    window.resize(500, 200);
    window.show();
    QApplication::processEvents();
    // The font is read after the window was shown and laid out, so the measured text and the
    // button's width belong to the same state. The width is the text's advance plus a fixed 36.
    const QFontMetrics pm(natural->font());
    EXPECT_EQ(natural->width(), pm.horizontalAdvance("Scan") + 36);
    EXPECT_GT(wide->width(), 400);
    EXPECT_EQ(QVButton::padding(QVButton::Kind::secondary), QMargins(12, 9, 12, 9));

    // The disabled primary face is drawn with cardAlt.
    natural->setEnabled(false);
    QImage image(natural->size(), QImage::Format_ARGB32);
    image.fill(Qt::red);
    natural->render(&image);
    EXPECT_EQ(image.pixelColor(natural->width() / 2, 3), Themes::paper().cardAlt);
}

// The values 1, 2 and 3 are deliberately not the positions 0, 1 and 2, so a mix-up of value and
// index shows. The middle option has no label, which covers the symbol-only case.
std::vector<SegmentOption> threeOptions()
{
    return {
        {QUuid::createUuid(), 1, QString("Treemap"), "square.grid.2x2"},
        {QUuid::createUuid(), 2, std::nullopt, "circle"},
        {QUuid::createUuid(), 3, QString("Folders"), "folder"},
    };
}

TEST(SegmentedPillTest, SelectionClicksAndPadding)
{
    SegmentedPill pill(threeOptions(), true, false);
    QSignalSpy written(&pill, &SegmentedPill::selectionWritten);
    // No option has the value 99, so nothing is selected: an unknown value does not fall back to
    // the first segment.
    pill.setSelection(99);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(pill.isSelected(i));
    }
    auto segments = pill.segments();
    ASSERT_EQ(segments.size(), 3);
    // The tooltip comes from the label, so the option without one has an empty tooltip.
    EXPECT_EQ(segments[1]->toolTip(), QString());
    EXPECT_EQ(segments[0]->toolTip(), "Treemap");

    static_cast<QAbstractButton*>(segments[2])->click();
    EXPECT_EQ(pill.selection().toInt(), 3);
    EXPECT_TRUE(pill.isSelected(2));
    // A click on the segment that is already selected is reported again, which makes two signals.
    // The count also shows that setSelection(99) above emitted nothing, since the spy was already
    // listening.
    static_cast<QAbstractButton*>(segments[2])->click();
    ASSERT_EQ(written.count(), 2);
    EXPECT_EQ(written.at(1).at(0).toInt(), 3);

    // With the first argument true, the second decides between 12 and 7, and the third changes
    // nothing in the two calls that differ only in it. With the first argument false, the padding
    // here is 9.
    EXPECT_EQ(SegmentedPill::sidePadding(true, true, false), 12);
    EXPECT_EQ(SegmentedPill::sidePadding(true, true, true), 12);
    EXPECT_EQ(SegmentedPill::sidePadding(true, false, true), 7);
    EXPECT_EQ(SegmentedPill::sidePadding(false, true, false), 9);

    // A selected option without a label shows only its symbol, padded 12.
    pill.setSelection(2);
    // The 24 is the padding of 12 on both sides, so the whole segment is 39 wide. Value 2 belongs
    // to the segment at index 1.
    EXPECT_EQ(segments[1]->sizeHint().width(), 13 + 2 + 24);
    EXPECT_EQ(segments[1]->sizeHint().height(), 30);
    // With a label, it grows by the gap and the text.
    pill.setSelection(1);
    // The 6 is the gap before the text. The comparison is strict because the text adds a width of
    // its own, which depends on the font.
    EXPECT_GT(segments[0]->sizeHint().width(), 13 + 2 + 24 + 6);
}

TEST(SegmentedPillTest, HeightsAndEmptyPill)
{
    SegmentedPill regular(threeOptions(), false, false);
    SegmentedPill compact(threeOptions(), false, true);
    SegmentedPill empty({}, false, false);
    regular.adjustSize();
    compact.adjustSize();
    EXPECT_EQ(regular.height(), 36);
    EXPECT_EQ(compact.height(), 32);
    // The empty pill was never adjusted, so this is the size it gets on construction: the regular
    // height, and a width of 6 with no segment in it.
    EXPECT_EQ(empty.size(), QSize(6, 36));
}

TEST(ChipAndBadgeTest, SizesStayPut)
{
    IconChipButton chip("sidebar.right", false);
    EXPECT_EQ(chip.size(), QSize(30, 28));
    // Filling the chip may change its colours only. A different size would shift its neighbours
    // whenever the chip is switched.
    chip.setFilled(true);
    EXPECT_EQ(chip.size(), QSize(30, 28));
    QImage image(chip.size(), QImage::Format_ARGB32);
    image.fill(Qt::red);
    chip.render(&image);
    // The pixel lies near the left edge at half height, beside the centred symbol, so it shows the
    // filled face.
    EXPECT_EQ(image.pixelColor(4, 14), Themes::paper().ink);

    // A badge without text must still have an area. With a zero size the image below would be null
    // and have no pixel to read.
    CountBadge badge("");
    EXPECT_GT(badge.sizeHint().width(), 0);
    EXPECT_GT(badge.sizeHint().height(), 0);
    badge.resize(badge.sizeHint());
    QImage badgeImage(badge.size(), QImage::Format_ARGB32);
    badgeImage.fill(Qt::red);
    badge.render(&badgeImage);
    EXPECT_EQ(badgeImage.pixelColor(badge.width() / 2, badge.height() / 2), Themes::paper().cardAlt);
}

TEST(MeterTest, ClampingAndPercentTexts)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double fraction;
        double clamped;
        const char* text;
    };
    // Finite values are clamped to 0..1, but NaN and both infinities become 0; positive infinity
    // does not become a full meter. Rounding happens only in the text: 0.99951 stays 0.99951 as a
    // fraction, while 99.951 percent reads "100.0%" with one decimal.
    const Case cases[] = {
        {0.4567, 0.4567, "45.7%"}, {1.5, 1.0, "100.0%"}, {-0.2, 0.0, "0.0%"}, {nan, 0.0, "0.0%"},
        {inf, 0.0, "0.0%"},        {-inf, 0.0, "0.0%"}, {0.0, 0.0, "0.0%"},  {1.0, 1.0, "100.0%"},
        {0.99951, 0.99951, "100.0%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(Meters::clampedFraction(c.fraction), c.clamped);
        EXPECT_EQ(Meters::percentText(c.fraction), c.text);
    }
    // The arc is clamped like the fraction and then kept at 0.001 or more, so an empty meter still
    // has something to draw. NaN therefore gives 0.001 and not 0, and 2 gives 1.0.
    EXPECT_DOUBLE_EQ(Meters::displayedArc(-0.2), 0.001);
    EXPECT_DOUBLE_EQ(Meters::displayedArc(nan), 0.001);
    EXPECT_DOUBLE_EQ(Meters::displayedArc(0.4567), 0.4567);
    EXPECT_DOUBLE_EQ(Meters::displayedArc(2), 1.0);
}

TEST(MeterTest, PercentTextIgnoresTheLocale)
{
    const QLocale before;
    // German writes a decimal comma, so a text formatted by the default locale would read "45,7%".
    // The default holds for the whole process, so it is put back below; the check between is an
    // EXPECT, which lets the test go on to that line even when it fails.
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(Meters::percentText(0.4567), "45.7%");
    QLocale::setDefault(before);
}

TEST(MeterTest, DonutFontsScaleWithSize)
{
    DonutMeter meter(0.4567, Qt::red, 100, "USED");
    EXPECT_EQ(meter.percentText(), "45.7%");
    // The font sizes are for a diameter of 100. They are compared as design sizes with a tiny
    // tolerance, since they result from floating-point scaling.
    EXPECT_NEAR(Fonts::designSize(meter.percentFont()), 19, 1e-9);
    EXPECT_NEAR(Fonts::designSize(meter.captionFont()), 10, 1e-9);
    EXPECT_EQ(meter.percentFont().weight(), QFont::Bold);
    // The strokes stay inside the widget.
    EXPECT_GE(meter.width(), 100 + 9);

    // An empty meter still shows a dot of the ring colour at the top.
    DonutMeter empty(0, QColor(255, 0, 0), 100, "");
    QImage image(empty.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    empty.render(&image);
    // The ring is centred in a widget larger than its diameter, so its top lies at half the spare
    // height: a height of 109 would give 4.5, cut to row 4.
    const QColor top = image.pixelColor(empty.width() / 2, int((empty.height() - 100) / 2.0));
    EXPECT_GT(top.red(), 200);
    // This is the check that tells the dot from the background: white has a full red channel too,
    // but also a full green one. The limits leave room for blended edge pixels.
    EXPECT_LT(top.green(), 80);
}

TEST(MeterTest, StackedBarWidths)
{
    // Each part gets its share of the total: 3 of 4 of 400 is 300, and 1 of 4 is 100.
    const auto widths = Meters::stackedWidths({3, 1}, 400);
    ASSERT_EQ(widths.size(), 2u);
    EXPECT_DOUBLE_EQ(widths[0], 300);
    EXPECT_DOUBLE_EQ(widths[1], 100);
    // The total is zero here, so there is no share to compute, and each part falls back to the
    // minimum of 1.
    for (double w : Meters::stackedWidths({0, 0, 0}, 400)) {
        EXPECT_DOUBLE_EQ(w, 1);
    }
    // A negative part counts into the total and still gets its 1-point minimum.
    const auto mixed = Meters::stackedWidths({2, -1, 1}, 100);
    // The total is 2 - 1 + 1 = 2, so the first part alone takes 2/2 of the 100. The negative part
    // would come to -50 and is raised to 1.
    EXPECT_DOUBLE_EQ(mixed[0], 100);
    EXPECT_DOUBLE_EQ(mixed[1], 1);

    StackedBar bar({{QUuid::createUuid(), 3, Qt::red}, {QUuid::createUuid(), 1, Qt::blue}}, 8);
    bar.resize(400, 8);
    const auto rects = bar.segmentRects();
    ASSERT_EQ(rects.size(), 2u);
    // The widths are shares of the full 400, and the gap of 1.5 is added between the segments: 300
    // + 1.5 is the second one's left edge, and its 100 then end at 401.5. Taking the gap out of
    // the widths would change both numbers.
    EXPECT_DOUBLE_EQ(rects[1].left(), 301.5);
    EXPECT_DOUBLE_EQ(rects[1].right(), 401.5);

    StackedBar empty({}, 6);
    EXPECT_EQ(empty.height(), 6);
    EXPECT_TRUE(empty.segmentRects().empty());
}

TEST(MeterTest, MiniBarFillAndSelection)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double fraction;
        double width;
    };
    // On a track of 200 the fill is the clamped fraction times 200, but at least 3: 0.001 would
    // give 0.2 and becomes 3, NaN counts as 0, and 2 counts as 1 and fills the track.
    const Case cases[] = {{0, 3}, {-1, 3}, {nan, 3}, {0.5, 100}, {2, 200}, {0.001, 3}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(Meters::miniFillWidth(200, c.fraction), c.width);
    }

    MiniBarRow row("A very long folder name that will not fit in the row at all", "1.2 GB", 2.0, Qt::green, false);
    row.resize(160, row.sizeHint().height());
    // The fraction 2.0 is clamped, so the fill ends with the track and does not run past it.
    EXPECT_DOUBLE_EQ(row.fillRect().width(), row.trackRect().width());
    EXPECT_DOUBLE_EQ(row.trackRect().left(), 0);
    // U+2026 is the ellipsis. It must appear, since the title cannot fit in 160, but not at the
    // front, so the start of the name stays readable.
    EXPECT_TRUE(row.displayedTitle().contains(QChar(0x2026)));
    EXPECT_FALSE(row.displayedTitle().startsWith(QChar(0x2026)));
    row.setSelected(true);
    // Selection insets the track by 6 on both sides, which leaves 148 of the 160.
    EXPECT_DOUBLE_EQ(row.trackRect().left(), 6);
    EXPECT_DOUBLE_EQ(row.trackRect().width(), 160 - 12);
}

TEST(MeterTest, StatRowValueColour)
{
    QWidget root;
    ThemeEnvironment::setTheme(&root, Themes::ocean());
    // Without a colour of its own the value takes the theme's ink; a given colour wins over the
    // theme.
    StatRow plain("Files", "12", std::nullopt, &root);
    StatRow warned("Free", "1 GB", QColor(Qt::red), &root);
    EXPECT_EQ(plain.effectiveValueColor(), Themes::ocean().ink);
    EXPECT_EQ(warned.effectiveValueColor(), QColor(Qt::red));
}

TEST(LayoutTest, SplitViewAndSnapScrollHonourSnapshotMode)
{
    QWidget root;
    auto* split = new QVSplitView(&root);
    split->addPane(new QWidget);
    split->addPane(new QWidget, 1);
    EXPECT_FALSE(split->isSnapshotLayout());
    ASSERT_NE(split->splitter(), nullptr);
    EXPECT_EQ(split->splitter()->count(), 2);

    auto* content = new QWidget;
    content->setMinimumSize(300, 2000);
    auto* scroll = new SnapScroll(Qt::Vertical, content, &root);
    EXPECT_NE(scroll->scrollArea(), nullptr);

    // The mode is switched on the root after both controls were built, so they have to rebuild
    // themselves. Panes and content then sit directly in their control, without a splitter or
    // scroll area between. A QScrollArea owns its widget, so the content must be taken out before
    // the area is deleted, or it would be deleted with it.
    ThemeEnvironment::setSnapshotMode(&root, true);
    EXPECT_TRUE(split->isSnapshotLayout());
    EXPECT_EQ(split->pane(0)->parentWidget(), split);
    EXPECT_EQ(scroll->scrollArea(), nullptr);
    EXPECT_EQ(content->parentWidget(), scroll);

    // Switching back must bring the same two panes into a splitter again. The splitter is asked
    // for anew here and not kept in a variable, since a rebuild may replace it.
    ThemeEnvironment::setSnapshotMode(&root, false);
    EXPECT_FALSE(split->isSnapshotLayout());
    EXPECT_EQ(split->splitter()->count(), 2);
    EXPECT_NE(scroll->scrollArea(), nullptr);
}

// A 300 by 300 scroll area over much larger content, with a map in place of the real store of
// offsets. The reader and writer capture this, so the fixture must outlive whatever still calls
// them.
struct ScrollFixture {
    QScrollArea area;
    QWidget* content = new QWidget;
    QMap<QString, QPoint> offsets;
    int reads = 0;

    ScrollFixture()
    {
        content->setFixedSize(2000, 4000);
        // The area takes ownership of the content here, and with it of objects parented to the
        // content.
        area.setWidget(content);
        area.resize(300, 300);
        area.show();
    }
    RememberedScrollPosition::Reader reader()
    {
        return [this](const QString& key) -> std::optional<QPoint> {
            // Each lookup is counted, including one that finds nothing, so a test can prove that
            // no read took place. A missing key gives nullopt, which is not the same as a stored
            // offset of (0, 0).
            ++reads;
            if (offsets.contains(key)) {
                return offsets.value(key);
            }
            return std::nullopt;
        };
    }
    RememberedScrollPosition::Writer writer()
    {
        return [this](const QString& key, QPoint p) { offsets[key] = p; };
    }
    QPoint position() const { return {area.horizontalScrollBar()->value(), area.verticalScrollBar()->value()}; }
};

TEST(RememberedScrollTest, RestoresPerKeyAndRecordsMovements)
{
    ScrollFixture f;
    f.offsets["treemap"] = QPoint(0, 700);
    auto* memory = new RememberedScrollPosition(f.content);
    memory->configure("treemap", f.reader(), f.writer());
    // The restore is queued by configure, so the position is right only after the event loop has
    // run.
    QApplication::processEvents();
    EXPECT_EQ(f.position(), QPoint(0, 700));
    EXPECT_EQ(f.offsets.value("treemap"), QPoint(0, 700)); // the restore wrote nothing else

    f.area.verticalScrollBar()->setValue(900);
    // No events are processed in between: a movement of the scroll bar reaches the writer at once.
    EXPECT_EQ(f.offsets.value("treemap"), QPoint(0, 900));

    // Same key again: no restore, no read.
    const int readsBefore = f.reads;
    memory->configure("treemap", f.reader(), f.writer());
    QApplication::processEvents();
    EXPECT_EQ(f.reads, readsBefore);

    // Two key changes before the queued restore runs: only the last counts.
    f.offsets["sunburst"] = QPoint(0, 100);
    memory->configure("sunburst", f.reader(), f.writer());
    memory->configure("flame", f.reader(), f.writer());
    QApplication::processEvents();
    // "flame" has no stored offset, so the area goes from 900 back to the origin. That jump is the
    // restore's own and must be recorded neither under the new key nor over the 100 kept for
    // "sunburst".
    EXPECT_EQ(f.position(), QPoint(0, 0));
    EXPECT_FALSE(f.offsets.contains("flame"));
    EXPECT_EQ(f.offsets.value("sunburst"), QPoint(0, 100));

    // Once the object is gone, its connection to the scroll bar must be gone too. "flame" was the
    // current key, so a late write would appear under it.
    delete memory;
    f.area.verticalScrollBar()->setValue(50);
    EXPECT_FALSE(f.offsets.contains("flame"));
}

TEST(RememberedScrollTest, OutsideAScrollAreaNothingIsReadOrWritten)
{
    QWidget plain;
    int calls = 0;
    auto* memory = new RememberedScrollPosition(&plain);
    memory->configure(
        "key", [&](const QString&) -> std::optional<QPoint> { ++calls; return QPoint(1, 1); },
        [&](const QString&, QPoint) { ++calls; });
    // Showing the widget and running the loop gives a queued restore its chance. Without a scroll
    // area around the widget neither callback may run, so a count of 0 means something only after
    // this.
    plain.show();
    QApplication::processEvents();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(memory->boundScrollArea(), nullptr);
}

TEST(BrandMarkTest, GeometryFollowsTheSmallerSide)
{
    const auto wide = QuorvaneMark::geometry(QSizeF(256, 128));
    // The tile is a square of the smaller side, centred along the longer one: (256 - 128) / 2 =
    // 64. Radius and stroke scale with it, so half the side gives 15 and 4.5 in place of 30 and 9.
    EXPECT_EQ(wide.tile, QRectF(64, 0, 128, 128));
    EXPECT_DOUBLE_EQ(wide.cornerRadius, 30);
    EXPECT_DOUBLE_EQ(wide.strokeWidth, 9);
    const auto small = QuorvaneMark::geometry(QSizeF(64, 64));
    EXPECT_DOUBLE_EQ(small.cornerRadius, 15);
    EXPECT_DOUBLE_EQ(small.strokeWidth, 4.5);

    // The glyphs stay in their boxes (stroke width aside).
    const QRectF first = QuorvaneMark::firstGlyph().boundingRect();
    const QRectF second = QuorvaneMark::secondGlyph().boundingRect();
    // The glyph outlines take no size and have fixed coordinates. A shape that touches the edge of
    // its box still counts as contained, and the second one uses the full width, from 68 to 68 +
    // 45 = 113.
    EXPECT_TRUE(QRectF(23, 34, 41, 60).contains(first));
    EXPECT_TRUE(QRectF(68, 35, 45, 57).contains(second));
    EXPECT_EQ(second.left(), 68);
    EXPECT_EQ(second.right(), 113);
}

TEST(BrandMarkTest, LooksTheSameInEveryThemeAndIsDecoration)
{
    QImage reference;
    for (const Theme& theme : Themes::all()) {
        QWidget root;
        ThemeEnvironment::setTheme(&root, theme);
        auto* mark = new QuorvaneMark(&root);
        mark->resize(256, 128);
        QImage image(mark->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background that render paints by default. With
        // it, the area beside the tile would not stay transparent, and the comparison could pick
        // up a theme's background.
        mark->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        if (reference.isNull()) {
            reference = image;
            // Left of the tile is empty, the tile's corner area is dark.
            EXPECT_EQ(image.pixelColor(10, 64).alpha(), 0);
            EXPECT_EQ(image.pixelColor(64 + 10, 64), QuorvaneMark::tileColor());
        } else {
            // The whole image is compared with the one from the first theme, so a single pixel
            // that follows the theme fails.
            EXPECT_EQ(image, reference) << theme.id.toStdString();
        }
        // As decoration, the mark lets clicks through to what lies beneath and is skipped by the
        // keyboard focus.
        EXPECT_TRUE(mark->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_EQ(mark->focusPolicy(), Qt::NoFocus);
    }
}

} // namespace

// The placeholder's caption wraps itself within 340 and shows every line when
// a screen drops the placeholder into a wide column; a short one keeps its
// natural width on one line; the placeholder centres itself in a tall area.
TEST(PlaceholderTest, CaptionWrapsWithinItsWidthAndIsNeverCut)
{
    const struct {
        const char* caption;
        bool wraps;
    } cases[] = {
        {"Scan a folder first. Then save its measured sizes here so you can compare a later scan.", true},
        {"Save this scan now. After scanning the same folder again, compare its measured sizes against this "
         "baseline.",
         true},
        {"Nothing here.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        QWidget screen;
        auto* column = new QVBoxLayout(&screen);
        const Placeholder shown = Placeholder::make("clock.arrow.2.circlepath", "Save your first comparison point", c.caption);
        column->addWidget(shown.widget);
        // The line height and wrapping checked below are measured in this font, so it must be set
        // before the layout settles.
        shown.caption->setFont(Fonts::qvCaption());
        screen.resize(900, 600);
        screen.show();
        qvtest::settleEvents();
        QLabel* caption = shown.caption;
        const int oneLine = caption->fontMetrics().height();
        EXPECT_LE(caption->width(), Placeholder::kCaptionWidth);
        // heightForWidth gives the height the wrapped text needs at the width it really got; a
        // smaller label would cut off its last lines.
        EXPECT_GE(caption->height(), caption->heightForWidth(caption->width()));
        // Both directions count: a long caption must reach two lines, and a short one must not be
        // given the room of two.
        EXPECT_EQ(caption->height() >= 2 * oneLine, c.wraps);
        if (!c.wraps) {
            EXPECT_LT(caption->width(), Placeholder::kCaptionWidth);
        }
        const int middle = caption->mapTo(&screen, caption->rect().center()).x();
        EXPECT_NEAR(middle, screen.width() / 2, 3);
        // The title has to start below 150 of the 600, which shows that spare height was left
        // above it and that the placeholder is not stuck to the top.
        EXPECT_GT(shown.title->mapTo(&screen, QPoint()).y(), screen.height() / 4);
    }
}
