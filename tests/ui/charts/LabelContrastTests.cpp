// Labels on the charts' coloured fills read at 4.5:1 or better (WCAG
// contrast) in Paper and in Slate, for every colour of the palette: the ink
// each kind of label gets on a fill of each colour, and what the treemap,
// the bubbles, the flame chart and the folder cards paint over a scanned
// home, measured from the pen of each drawn text and the pixels under it.

#include "core/layout/ChartFilter.hpp"
#include "core/scan/LoadedSubtree.hpp"
#include "core/state/AppState.hpp"
#include "ui/charts/BubblesView.hpp"
#include "ui/charts/ChartActions.hpp"
#include "ui/charts/FlameView.hpp"
#include "ui/charts/FoldersView.hpp"
#include "ui/charts/TreemapView.hpp"
#include "ui/charts/VisualizationStage.hpp"
#include "ui/theme/Drawing.hpp"
#include "ui/theme/LabelInk.hpp"
#include "ui/theme/Palette.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include "support/DrawnText.hpp"
#include "support/ModelTestAccess.hpp"
#include "support/TestSupport.hpp"

#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <tuple>

using namespace qv;

namespace {

// WCAG 2 contrast of two opaque colours, worked out here on its own.
double relativeLuminance(const QColor& c)
{
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double wcag(const QColor& a, const QColor& b)
{
    const double x = relativeLuminance(a);
    const double y = relativeLuminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// A colour with its alpha laid over an opaque one.
QColor blended(const QColor& top, const QColor& under)
{
    const double a = top.alphaF();
    const auto mix = [a](int t, int u) { return int(std::lround(t * a + u * (1 - a))); };
    return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
}

const Theme* const kThemes[] = {&Themes::paper(), &Themes::slate()};

} // namespace

// Every palette colour × theme × kind of label, with the fills and text
// opacities each chart draws: the label's ink over its tile as the eye sees
// it reads at 4.5:1 or better.
TEST(LabelContrast, EveryLabelKindReadsOnEveryPaletteColourInBothThemes)
{
    struct Kind {
        const char* name;
        std::vector<double> fills;  // the fill's opacity over the chart's card (one or more backdrops at once)
        double text;                // the opacity the label would like
    };
    const Kind kinds[] = {
        {"treemap name, first level", {0.5}, 0.85},
        {"treemap size, first level", {0.5}, 0.85 * 0.65},
        {"treemap name, fourth level", {0.77}, 0.85},
        {"treemap size, fourth level", {0.77}, 0.85 * 0.65},
        {"treemap name, dimmed", {0.22}, 0.85},
        {"treemap header name", {0.59}, 0.8},
        {"treemap header size", {0.59}, 0.8 * 0.55},
        {"bubble name", {0.7}, 0.85},
        {"bubble size", {0.7}, 0.85 * 0.7},
        {"bubble name, dimmed", {0.2}, 0.85},
        {"flame name", {0.85}, 0.8},
        {"flame name, selected", {1.0}, 0.8},
        {"ranked name on its bar", {0.5}, 1.0},
        {"folder card name on its fading fill", {0.4, 0.3}, 1.0},
    };
    for (const Theme* theme : kThemes) {
        for (size_t hue = 0; hue < Palette::folderHues().size(); ++hue) {
            for (const Kind& kind : kinds) {
                std::vector<QColor> backdrops;
                for (double fill : kind.fills) {
                    backdrops.push_back(blended(Drawing::withOpacity(Palette::folderHues()[hue], fill), theme->card));
                }
                const QColor ink = LabelInk::on(*theme, backdrops, kind.text);
                for (const QColor& backdrop : backdrops) {
                    EXPECT_GE(wcag(blended(ink, backdrop), backdrop), 4.5)
                        << theme->name.toStdString() << ", colour " << hue << ", " << kind.name << ": ink "
                        << ink.name(QColor::HexArgb).toStdString() << " on " << backdrop.name().toStdString();
                }
            }
        }
    }
    // Where the theme's own ink reads, it is kept.
    EXPECT_EQ(LabelInk::on(Themes::paper(), {Themes::paper().card}).rgb(), Themes::paper().ink.rgb());
    EXPECT_EQ(LabelInk::on(Themes::slate(), {Themes::slate().card}).rgb(), Themes::slate().ink.rgb());
}

namespace {

// A home whose first level holds a folder of each palette colour (the
// named ones), each with two files whose names take two more colours, so
// the treemap's headers and tiles and the bubbles show every colour.
QString buildPaletteHome()
{
    const QString home = QDir(QDir::homePath()).canonicalPath();
    EXPECT_TRUE(qvtest::writeFile(home + "/.local/share/Trash/files/old.txt", QByteArray(4096, 't')));
    EXPECT_TRUE(qvtest::writeFile(home + "/.local/share/Trash/info/old.txt.trashinfo",
                                  "[Trash Info]\nPath=" + home.toUtf8() + "/old.txt\nDeletionDate=2025-01-01T10:00:00\n"));
    const QStringList folders{"Pictures", "Downloads", "Documents", "Library",
                              "Music",    "Desktop",   "Dev",       "Applications"};
    // A file name of the wanted colour, from a stem.
    const auto named = [](const QString& stem, int hue) {
        for (int n = 0;; ++n) {
            const QString name = QStringLiteral("%1-%2.dat").arg(stem).arg(n);
            if (Palette::hueIndex(name, 0) == hue) {
                return name;
            }
        }
    };
    for (int i = 0; i < folders.size(); ++i) {
        EXPECT_EQ(Palette::hueIndex(folders[i], 0), i);
        EXPECT_TRUE(qvtest::writeFile(home + "/" + folders[i] + "/" + named("large", (i + 1) % 8),
                                      QByteArray(600 * 1024 - i * 20 * 1024, 'a')));
        EXPECT_TRUE(qvtest::writeFile(home + "/" + folders[i] + "/" + named("small", (i + 4) % 8),
                                      QByteArray(400 * 1024 - i * 20 * 1024, 'b')));
    }
    return home;
}

struct PaintedLabels : ::testing::Test {
    AppState model;
    std::unique_ptr<ChartActions> actions;
    std::unique_ptr<VisualizationStage> stage;
    QString home;

    void SetUp() override
    {
        home = buildPaletteHome();
        model.startScan(home);
        ASSERT_TRUE(qvtest::waitUntil([&] { return model.session().scan() && !model.session().isScanning(); }, 60000))
            << model.session().scanError().value_or("").toStdString();
        ASSERT_TRUE(qvtest::waitUntil([&] { return !model.navigation().isLoadingFolder(); }, 30000));
        actions = std::make_unique<ChartActions>(model, ChartServices{});
    }

    void show(Visualization kind, const Theme& theme)
    {
        stage.reset();
        qvtest::writable(model).navigation().setVisualization(kind);
        stage = std::make_unique<VisualizationStage>(*actions);
        ThemeEnvironment::setTheme(stage.get(), theme);
        stage->resize(1000, 640);
        stage->show();
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
        }
        stage->refresh();
    }

    struct Label {
        QString text;
        QPointF at;
        double contrast;
    };

    // Each text the chart draws, with its contrast: its pen over the colour
    // painted just above and just below it in the stage (the fill it lies
    // on, read at both ends where the fill fades), whichever reads worse.
    std::vector<Label> measure()
    {
        QWidget* chart = stage->chart();
        const QImage image = stage->grab().toImage();
        std::vector<Label> labels;
        const QPointF origin = chart->mapTo(stage.get(), QPoint(0, 0));
        for (const qvtest::DrawnRun& run : qvtest::drawnText(chart).runs) {
            double contrast = 21;
            bool read = false;
            for (const QColor& backdrop : qvtest::surfacesUnder(run, image, origin)) {
                contrast = std::min(contrast, wcag(blended(run.ink, backdrop), backdrop));
                read = true;
            }
            if (read) {
                labels.push_back({run.text, run.at, contrast});
            }
        }
        return labels;
    }
};

} // namespace

// The treemap and the bubbles as painted over the home, in both themes:
// every label reads at 4.5:1 or better, and among them is a name and a size
// on a tile of every palette colour, as a header and as a tile of the
// level below.
TEST_F(PaintedLabels, TreemapAndBubbleLabelsReadOnEveryPaletteColour)
{
    qvtest::writable(model).navigation().setRenderDepth(1);
    for (const Theme* theme : kThemes) {
        SCOPED_TRACE(theme->name.toStdString());
        // (chart, colour, kind) → the least contrast seen
        std::map<std::tuple<std::string, int, std::string>, double> table;

        show(Visualization::treemap, *theme);
        auto* treemap = qobject_cast<TreemapView*>(stage->chart());
        ASSERT_NE(treemap, nullptr);
        for (const Label& label : measure()) {
            const TreemapTile* tile = TreemapScene::hitTest(treemap->tiles(), label.at + QPointF(1, -2));
            ASSERT_NE(tile, nullptr) << label.text.toStdString();
            const std::string part = label.text == ChartText::size(tile->node->allocatedSize) ? "size" : "name";
            const auto key = std::make_tuple(std::string(tile->nests ? "treemap header" : "treemap tile"),
                                             Palette::hueIndex(tile->node->name, 0), part);
            table[key] = table.count(key) ? std::min(table[key], label.contrast) : label.contrast;
            EXPECT_GE(label.contrast, 4.5) << label.text.toStdString();
        }

        show(Visualization::bubbles, *theme);
        auto* bubbles = qobject_cast<BubblesView*>(stage->chart());
        ASSERT_NE(bubbles, nullptr);
        for (const Label& label : measure()) {
            const PackedCircle* circle = nullptr;
            for (const PackedCircle& c : bubbles->circles()) {
                if (QLineF(c.center, label.at).length() < c.radius) {
                    circle = &c;
                }
            }
            ASSERT_NE(circle, nullptr) << label.text.toStdString();
            const auto key = std::make_tuple(std::string("bubble"), Palette::hueIndex(circle->node->name, 0),
                                             std::string(label.text == ChartText::size(circle->node->allocatedSize) ? "size" : "name"));
            table[key] = table.count(key) ? std::min(table[key], label.contrast) : label.contrast;
            EXPECT_GE(label.contrast, 4.5) << label.text.toStdString();
        }

        for (const char* chart : {"treemap header", "treemap tile", "bubble"}) {
            for (int hue = 0; hue < 8; ++hue) {
                for (const char* part : {"name", "size"}) {
                    const auto key = std::make_tuple(std::string(chart), hue, std::string(part));
                    ASSERT_TRUE(table.count(key)) << chart << " " << part << " on colour " << hue << " is drawn";
                    EXPECT_GE(table[key], 4.5) << chart << " " << part << " on colour " << hue;
                }
            }
        }
    }
}

// The flame chart (its selected band drawn at full colour) and the folder
// cards, painted in both themes: every label they draw on a coloured fill
// reads at 4.5:1 or better.
TEST_F(PaintedLabels, FlameAndFolderCardLabelsRead)
{
    const DiskNodePtr pictures = LoadedSubtree::find(model.session().scan()->root, home + "/Pictures");
    ASSERT_TRUE(pictures);
    model.select(pictures);
    for (const Theme* theme : kThemes) {
        for (Visualization kind : {Visualization::flame, Visualization::folders}) {
            SCOPED_TRACE(theme->name.toStdString() + (kind == Visualization::flame ? " flame" : " folders"));
            show(kind, *theme);
            // The names, drawn on each item's colour (the cards' counts and
            // sizes lie on the plain card below it).
            QStringList names{model.session().scan()->root->name};
            LoadedSubtree::visitLoaded(*model.session().scan()->root, nullptr, [&](const DiskNodePtr& node) {
                names << node->name;
                return true;
            });
            int measured = 0;
            bool selectedShown = false;
            for (const Label& label : measure()) {
                if (!names.contains(label.text)) {
                    continue;
                }
                ++measured;
                selectedShown = selectedShown || label.text == "Pictures";
                EXPECT_GE(label.contrast, 4.5) << label.text.toStdString();
            }
            EXPECT_GE(measured, 8);
            EXPECT_TRUE(selectedShown) << "the selected folder is labelled";
        }
    }
}
