#pragma once
// The look shared by every screen: five built-in themes (colour roles and
// corner radii), the font presets and the section-heading style.
//
// A Theme is a plain value; equality compares every field. Views never keep a
// theme of their own: they ask ThemeEnvironment (ThemeEnvironment.hpp) for the
// theme of the window they sit in and draw with its roles.
//
// Sizes are design points; one point is drawn as one device-independent pixel
// (fonts are converted accordingly, see Fonts).

#include <QColor>
#include <QFont>
#include <QMetaType>
#include <QPalette>
#include <QString>

#include <functional>
#include <vector>

class QLabel;
class QWidget;

namespace qv {

enum class ColorScheme { light, dark };

struct Theme {
    QString id;
    QString name;
    ColorScheme colorScheme = ColorScheme::light;
    QColor paper;
    QColor card;
    QColor cardAlt;
    QColor line;
    QColor ink;
    QColor muted;
    QColor faint;
    QColor accent;
    QColor accentDeep;
    QColor onAccent;
    QColor used;
    QColor free;
    QColor warn;
    // Text tones worked out from the palette: `faint` and `accent` moved
    // towards `ink` just far enough to read on paper, card and cardAlt
    // (`accentText` also as a fill under `onAccent` text). `faint` and
    // `accentDeep` stay for hairlines, icons and fills.
    QColor faintText;
    QColor accentText;
    qreal cornerCard = 16;
    qreal cornerControl = 10;
    qreal cornerPill = 999;

    bool operator==(const Theme& other) const;
    bool operator!=(const Theme& other) const { return !(*this == other); }

    // The variant the main window hands down when the system asks for more
    // contrast or less transparency; the theme itself when neither is asked.
    Theme accessible(bool increasedContrast, bool reduceTransparency) const;

    // A widget palette for plain Qt widgets inside a themed window: window and
    // text colours, accent as highlight and link colour.
    QPalette palette() const;
};

namespace Themes {
const Theme& paper();
const Theme& slate();
const Theme& forest();
const Theme& ocean();
const Theme& aurora();
// The five presets in the order Settings lists them: paper, slate, forest,
// ocean, aurora.
const std::vector<Theme>& all();
// The preset whose id equals the stored id, else paper. An unknown id is not
// rewritten anywhere: it simply draws as paper.
const Theme& forID(const QString& themeID);
} // namespace Themes

// Font presets. Sizes are design points (see the header comment).
namespace Fonts {
QFont qvDisplay();
QFont qvTitle();
QFont qvHeadline();
QFont qvBody();
QFont qvBodyMedium();
QFont qvCaption();
QFont qvLabel();
// The application font at a design size and weight.
QFont system(qreal designSize, QFont::Weight weight = QFont::Normal);
// The fixed-pitch system font at a design size.
QFont monospaced(qreal designSize, QFont::Weight weight = QFont::Normal);
// The design size of a font made by the functions above.
qreal designSize(const QFont& font);
} // namespace Fonts

// Section-heading style: qvLabel, tracking 0.6, faint, upper case. The label
// follows theme changes of its window.
QLabel* sectionLabel(const QString& text, QWidget* parent = nullptr);
// A section label whose lead is set in capitals and whose name (a path, a
// volume's name) keeps its own case: file names are not text to restyle.
QLabel* sectionLabel(const QString& lead, const QString& name, QWidget* parent);

// A colour role of the theme, such as &Theme::ink.
using ThemeRole = QColor Theme::*;
// A colour worked out from the theme: a role (&Theme::ink) or a function of
// the whole theme (errorColor).
using ThemeColor = std::function<QColor(const Theme&)>;

// The red of error texts: the platform's red for the theme's light or dark
// scheme, legible on its paper and its cards.
QColor errorColor(const Theme& theme);

// Colours a widget's text: the window-text and text roles of its palette.
void setTextColor(QWidget* widget, const QColor& color);
// The same in a role of the window's theme, re-applied when the theme changes.
void setTextColor(QWidget* widget, ThemeRole role);
void setTextColor(QWidget* widget, const ThemeColor& color);

// Gives a label a font and a text colour (the window-text role).
void styleLabel(QLabel* label, const QFont& font, const QColor& color);
// The same with the colour a role of the window's theme, re-applied when the
// theme changes.
void styleLabel(QLabel* label, const QFont& font, ThemeRole role);
void styleLabel(QLabel* label, const QFont& font, const ThemeColor& color);

// Fills the widget's background with the theme's paper, following the theme.
void paperBackground(QWidget* widget);

} // namespace qv

Q_DECLARE_METATYPE(qv::Theme)
