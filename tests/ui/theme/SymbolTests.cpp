#include "core/layout/RankedItems.hpp"
#include "core/layout/VisualizationText.hpp"
#include "core/scan/DiskNode.hpp"
#include "ui/charts/AgeMapView.hpp"
#include "ui/charts/ChartSymbols.hpp"
#include "ui/cleanup/CleanupSessionResultsView.hpp"
#include "ui/theme/Symbols.hpp"

#include "support/TestSupport.hpp"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QUuid>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Names the screens hand to the shared set (Symbols::paint/icon/showOn,
// QVButton::setSymbol, IconChipButton, SegmentedPill options, sidebar rows,
// the opportunity rules' icons). Names a function of the code gives are
// collected from it below instead.
const QStringList kSharedNames{
    // Sidebar, top bar, home, start screens.
    "house", "square.grid.2x2", "clock.arrow.2.circlepath", "hammer", "magnifyingglass", "doc.on.doc", "app.badge",
    "waveform.path.ecg", "tray", "clock.arrow.circlepath", "externaldrive.badge.plus", "square.and.arrow.up",
    "iphone", "clock", "externaldrive", "internaldrive", "folder", "arrow.up.forward.app", "chevron.right",
    "chevron.left", "xmark.circle.fill", "gearshape", "sidebar.right", "lock.shield",
    // Cleanup.
    "tray.full", "tray.and.arrow.down", "exclamationmark.triangle", "minus.circle",
    // Search.
    "doc", "eye", "doc.text.magnifyingglass", "folder.fill", "doc.fill", "sparkle.magnifyingglass",
    // Explore header scopes and the age map's stage-all button.
    "square.on.square", "trash",
    // Opportunity rules.
    "arrow.down.circle", "wrench.and.screwdriver", "shippingbox", "terminal", "archivebox", "brain", "mug",
    "chevron.left.forwardslash.chevron.right", "cpu", "iphone.gen2", "sparkles.rectangle.stack", "sparkles",
    "terminal.fill", "cylinder.split.1x2", "doc.text", "globe", "film",
    // Applications, duplicates, and the comparison screens.
    "app", "app.dashed", "arrow.up.forward.square", "trash.slash", "checkmark.seal", "shippingbox",
    "camera.viewfinder", "chart.line.uptrend.xyaxis",
    // The inspector's actions.
    "scope"};

// Names the Explore screen and its charts hand to ChartSymbols.
const QStringList kChartNames{"arrow.up.left.and.arrow.down.right", "square.stack.3d.up", "clock.arrow.2.circlepath",
                              "chevron.right", "chevron.down", "eye", "folder", "doc", "magnifyingglass", "folder.fill",
                              "doc.fill", "plus"};

QStringList sharedNames()
{
    QStringList names = kSharedNames;
    for (RankedScope scope : {RankedScope::thisFolder, RankedScope::filesAnywhere, RankedScope::foldersAnywhere}) {
        names << RankedItems::systemImage(scope);
    }
    names << CleanupSessionResultsView::statusSymbol(std::nullopt);
    using Outcome = CleanupSession::Outcome;
    for (Outcome outcome : {Outcome::moved, Outcome::movedRecordIncomplete, Outcome::failed, Outcome::notAttempted,
                            Outcome::unresolved}) {
        CleanupSession::ItemResult result;
        result.outcome = outcome;
        names << CleanupSessionResultsView::statusSymbol(result);
    }
    names.removeDuplicates();
    return names;
}

QStringList chartNames()
{
    QStringList names = kChartNames;
    using V = Visualization;
    for (V kind : {V::treemap, V::folders, V::sunburst, V::flame, V::bubbles, V::mindMap, V::topSizes, V::ageMap}) {
        names << VisualizationText::systemImage(kind);
    }
    // One file of every category, for the age map's list.
    for (const char* file : {"a.mp4", "a.mp3", "a.png", "a.pdf", "a.cpp", "a.zip", "a.app", "a.unknownext"}) {
        const auto node = DiskNode::create({.id = QUuid::createUuid(), .path = QStringLiteral("/data/") + file,
                                            .name = file, .logicalSize = 1, .allocatedSize = 1, .fileCount = 1});
        names << AgeMapView::iconFor(*node);
    }
    names.removeDuplicates();
    return names;
}

using Painter = void (*)(QPainter&, const QString&, const QRectF&, const QColor&, qreal);

QImage drawn(Painter paint, const QString& name, int side = 32)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, name, QRectF(0, 0, side, side), Qt::black, 1.0);
    painter.end();
    return image;
}

int inkedPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, y)) > 64 ? 1 : 0;
        }
    }
    return count;
}

void expectDrawn(Painter paint, bool (*has)(const QString&), const QStringList& names)
{
    // What a name without a drawing shows: the fallback dot.
    const QImage dot = drawn(paint, QStringLiteral("no.such.symbol"));
    ASSERT_FALSE(has(QStringLiteral("no.such.symbol")));
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(has(name));
        const QImage image = drawn(paint, name);
        EXPECT_GT(inkedPixels(image), 20);
        EXPECT_NE(image, dot);
    }
}

TEST(SymbolTest, EveryNameTheScreensUseHasABuiltInDrawing)
{
    expectDrawn(&Symbols::paint, &Symbols::has, sharedNames());
}

TEST(SymbolTest, EveryNameTheChartsUseHasABuiltInDrawing)
{
    expectDrawn(&ChartSymbols::paint, &ChartSymbols::has, chartNames());
}

TEST(SymbolTest, FilledSymbolsKeepTheirInnerMarksVisible)
{
    // A filled disc or screen with the mark cut out: the centre stays clear
    // where the mark runs, and the body around it is solid.
    const struct {
        const char* name;
        QPoint cut;
        QPoint solid;
    } cases[] = {
        {"xmark.circle.fill", {16, 16}, {16, 6}},
        {"terminal.fill", {11, 16}, {26, 24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = drawn(&Symbols::paint, QString::fromLatin1(c.name));
        EXPECT_LT(qAlpha(image.pixel(c.cut)), 64);
        EXPECT_GT(qAlpha(image.pixel(c.solid)), 192);
    }
}

// A sheet of every symbol the application uses, for looking at them:
//   QV_SCREENSHOT_DIR=out build/bin/test_ui --gtest_also_run_disabled_tests --gtest_filter='*SymbolSheet*'
TEST(SymbolTest, DISABLED_SymbolSheet)
{
    QStringList names = sharedNames() + chartNames();
    names.removeDuplicates();
    std::sort(names.begin(), names.end());
    const int columns = 8;
    const int cellWidth = 150;
    const int cellHeight = 64;
    const int rows = int((names.size() + columns - 1) / columns);
    QImage sheet(columns * cellWidth, rows * cellHeight, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    for (int i = 0; i < names.size(); ++i) {
        const QPoint at((i % columns) * cellWidth, (i / columns) * cellHeight);
        const bool chartOnly = !Symbols::has(names[i]);
        // Large and at the 16-point size the screens use.
        if (chartOnly) {
            ChartSymbols::paint(painter, names[i], QRectF(at + QPoint(8, 6), QSizeF(36, 36)), Qt::black);
            ChartSymbols::paint(painter, names[i], QRectF(at + QPoint(56, 16), QSizeF(16, 16)), Qt::black);
        } else {
            Symbols::paint(painter, names[i], QRectF(at + QPoint(8, 6), QSizeF(36, 36)), Qt::black);
            Symbols::paint(painter, names[i], QRectF(at + QPoint(56, 16), QSizeF(16, 16)), Qt::black);
        }
        painter.setPen(Qt::darkGray);
        painter.drawText(QRect(at + QPoint(4, 46), QSize(cellWidth - 8, 14)), Qt::AlignLeft, names[i]);
    }
    painter.end();
    QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (dir.isEmpty()) {
        dir = qvtest::sandboxRoot();
    }
    QDir().mkpath(dir);
    ASSERT_TRUE(sheet.save(dir + "/symbols.png"));
}

} // namespace
