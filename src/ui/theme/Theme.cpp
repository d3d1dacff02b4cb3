/*
 * Builds the built-in colour themes and turns them into palettes, fonts and label colours for
 * widgets. Each theme is assembled once from literal colours, with two extra text tones worked out
 * from its own surfaces, and is then handed out by reference. The widget helpers either register a
 * callback with ThemeEnvironment, which reads the colour from the theme it is given, or drop that
 * registration and set a fixed colour. All the text colour helpers share one key, so a fixed
 * colour must unregister before it is applied.
 */
#include "ui/theme/Theme.hpp"

#include "ui/theme/LabelInk.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>

namespace qv {
namespace {

// QColor::fromRgb ignores the alpha byte, so a plain 0xRRGGBB literal gives an opaque colour.
QColor hex(QRgb rgb) { return QColor::fromRgb(rgb); }
QColor white() { return QColor(Qt::white); }
QColor whiteAt(qreal opacity)
{
    QColor c(Qt::white);
    c.setAlphaF(opacity);
    return c;
}

// `tone` moved towards `ink` in small steps until it reads on every surface
// a text of the theme sits on.
QColor readableTone(const QColor& tone, const QColor& ink, const std::vector<QColor>& surfaces)
{
    // Steps run from 0 to 99, so t goes from 0 to 0.99. Step 0 tries the tone itself, which leaves
    // a tone that already reads unchanged. For the paper theme's faint, red starts at 150 and
    // ink's red is 22, so step 50 would try 150 + (22 - 150) * 0.5 = 86.
    constexpr int kSteps = 100;
    for (int step = 0; step < kSteps; ++step) {
        const qreal t = qreal(step) / kSteps;
        const QColor candidate = QColor::fromRgbF(tone.redF() + (ink.redF() - tone.redF()) * t,
                                                  tone.greenF() + (ink.greenF() - tone.greenF()) * t,
                                                  tone.blueF() + (ink.blueF() - tone.blueF()) * t)
                                     .toRgb();
        // Rebuilt from 8-bit channels without alpha, so the colour that is measured is exactly the
        // one returned; measuring the fractional blend could pass a value that rounding then
        // pushes under the limit.
        const QColor shown(candidate.red(), candidate.green(), candidate.blue());
        // The lowest contrast over all surfaces decides, with a margin of 0.1 above the readable
        // limit.
        if (LabelInk::leastContrast(shown, surfaces) >= LabelInk::kReadable + 0.1) {
            return shown;
        }
    }
    // No blend passed, so the ink itself is used without being measured.
    return ink;
}

Theme make(const char* id, const char* name, ColorScheme scheme, QColor paper, QColor card, QColor cardAlt,
           QColor line, QColor ink, QColor muted, QColor faint, QColor accent, QColor accentDeep,
           QColor onAccent, QColor used, QColor free, QColor warn)
{
    Theme t;
    t.id = QString::fromLatin1(id);
    t.name = QString::fromLatin1(name);
    t.colorScheme = scheme;
    t.paper = paper;
    t.card = card;
    t.cardAlt = cardAlt;
    t.line = line;
    t.ink = ink;
    t.muted = muted;
    t.faint = faint;
    t.accent = accent;
    t.accentDeep = accentDeep;
    t.onAccent = onAccent;
    t.used = used;
    t.free = free;
    t.warn = warn;
    // Derived here rather than passed in, so a change to a theme's faint, ink or surfaces carries
    // through to its text tone.
    t.faintText = readableTone(faint, ink, {paper, card, cardAlt});
    // onAccent counts as a surface too, because palette() puts onAccent text on an accentText
    // highlight and that pair has to contrast as well.
    t.accentText = readableTone(accent, ink, {paper, card, cardAlt, onAccent});
    t.cornerCard = 16;
    t.cornerControl = 10;
    t.cornerPill = 999;
    return t;
}

// Design points are drawn as device-independent pixels; Qt's point is 1/72
// inch at the usual 96 dots per inch, so a design point is 0.75 Qt points.
constexpr qreal kPointsPerDesignPoint = 72.0 / 96.0;

class SectionLabel : public QLabel {
public:
    // Only text is put in capitals; name is appended as given, so the lead "in " with the name
    // "Docs" shows as "IN Docs".
    SectionLabel(const QString& text, QWidget* parent, const QString& name = QString())
        : QLabel(text.toUpper() + name, parent)
    {
        // Keeps a name that contains markup characters from being rendered as rich text.
        setTextFormat(Qt::PlainText);
        apply();
    }

protected:
    bool event(QEvent* e) override
    {
        // Font and colour are taken again from the current environment before QLabel handles the
        // event, which is still passed on in every case.
        if (ThemeEnvironment::isEnvironmentEvent(e)) {
            apply();
        }
        return QLabel::event(e);
    }

private:
    void apply()
    {
        QFont f = Fonts::qvLabel();
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        setFont(f);
        QPalette p = palette();
        // Setting the role without a group covers the active, inactive and disabled groups alike.
        p.setColor(QPalette::WindowText, ThemeEnvironment::theme(this).faintText);
        setPalette(p);
    }
};

} // namespace

// Variants from accessible() keep the id and name of their base theme, so comparing ids would miss
// the difference; the colours have to be compared too. A field added to Theme needs a term here,
// or themes differing only in it count as equal.
bool Theme::operator==(const Theme& o) const
{
    return id == o.id && name == o.name && colorScheme == o.colorScheme && paper == o.paper && card == o.card
        && cardAlt == o.cardAlt && line == o.line && ink == o.ink && muted == o.muted && faint == o.faint
        && accent == o.accent && accentDeep == o.accentDeep && onAccent == o.onAccent && used == o.used
        && free == o.free && warn == o.warn && faintText == o.faintText && accentText == o.accentText
        && cornerCard == o.cornerCard && cornerControl == o.cornerControl
        && cornerPill == o.cornerPill;
}

// Returns a changed copy and leaves the shared built-in theme alone. Increased contrast takes
// precedence: it turns line, muted, faint and faintText into ink. With reduced transparency alone
// only the line colour changes, to muted, which is opaque in the built-in themes while their line
// is translucent.
Theme Theme::accessible(bool increasedContrast, bool reduceTransparency) const
{
    if (!increasedContrast && !reduceTransparency) {
        return *this;
    }
    Theme t = *this;
    t.line = increasedContrast ? ink : muted;
    t.muted = increasedContrast ? ink : muted;
    t.faint = increasedContrast ? ink : faint;
    t.faintText = increasedContrast ? ink : faintText;
    t.cornerCard = 16;
    t.cornerControl = 10;
    t.cornerPill = 999;
    return t;
}

QPalette Theme::palette() const
{
    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, paper);
        p.setColor(group, QPalette::WindowText, ink);
        p.setColor(group, QPalette::Base, card);
        p.setColor(group, QPalette::AlternateBase, cardAlt);
        p.setColor(group, QPalette::Text, ink);
        p.setColor(group, QPalette::PlaceholderText, faintText);
        p.setColor(group, QPalette::Button, card);
        p.setColor(group, QPalette::ButtonText, ink);
        p.setColor(group, QPalette::BrightText, onAccent);
        // The highlight uses accentText rather than accent, since that tone was tested against
        // onAccent, the colour of the selected text.
        p.setColor(group, QPalette::Highlight, accentText);
        p.setColor(group, QPalette::HighlightedText, onAccent);
        p.setColor(group, QPalette::Link, accentText);
        p.setColor(group, QPalette::LinkVisited, accentText);
        p.setColor(group, QPalette::ToolTipBase, card);
        p.setColor(group, QPalette::ToolTipText, ink);
        // Bevel roles of the widget style: opaque blends of the surfaces.
        const QColor opaqueLine = QColor::fromRgbF(
            paper.redF() + (ink.redF() - paper.redF()) * 0.18, paper.greenF() + (ink.greenF() - paper.greenF()) * 0.18,
            paper.blueF() + (ink.blueF() - paper.blueF()) * 0.18);
        p.setColor(group, QPalette::Light, card);
        p.setColor(group, QPalette::Midlight, cardAlt);
        // The theme's own line colour is translucent, so the bevels use paper moved 18% towards
        // ink. In the paper theme red becomes 246 + (22 - 246) * 0.18, about 206.
        p.setColor(group, QPalette::Mid, opaqueLine);
        p.setColor(group, QPalette::Dark, opaqueLine.darker(120));
        // In a dark scheme the blend is lighter than the paper, and darkening it is not enough for
        // a shadow: slate's red goes from 22 to about 62, and darker(160) brings it only to about
        // 38. Black is used there instead.
        p.setColor(group, QPalette::Shadow, colorScheme == ColorScheme::dark ? QColor(0, 0, 0) : opaqueLine.darker(160));
    }
    p.setColor(QPalette::Disabled, QPalette::Window, paper);
    p.setColor(QPalette::Disabled, QPalette::Base, cardAlt);
    p.setColor(QPalette::Disabled, QPalette::Button, cardAlt);
    // Disabled text takes the plain faint colour, not the adjusted faintText, so it stays weaker
    // than placeholder text wherever the two differ.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, faint);
    }
    p.setColor(QPalette::Disabled, QPalette::Highlight, muted);
    return p;
}

namespace Themes {

// Built on first call and kept until the program ends, so the reference may be held; the other
// themes work the same way. This one is also the fallback of forID().
const Theme& paper()
{
    static const Theme t = make("paper", "Paper", ColorScheme::light, hex(0xF6F3EC), white(), hex(0xF0ECE1),
                                QColor::fromRgbF(0.086, 0.098, 0.122, 0.09), hex(0x16191F), hex(0x5B6170),
                                hex(0x969CA8), hex(0x2E859E), hex(0x1D5F73), white(), hex(0xB4552F), hex(0x5A7F4E),
                                hex(0xA3542A));
    return t;
}

const Theme& slate()
{
    static const Theme t = make("slate", "Slate", ColorScheme::dark, hex(0x16181D), hex(0x212530), hex(0x2A2F3B),
                                whiteAt(0.10), hex(0xF2F0EA), hex(0x9BA1AF), hex(0x6A7180), hex(0x4FB8D0),
                                hex(0x2E859E), hex(0x0C1013), hex(0xE0805C), hex(0x7FB56E), hex(0xE0A06A));
    return t;
}

const Theme& forest()
{
    static const Theme t = make("forest", "Forest", ColorScheme::light, hex(0xEEF1E8), hex(0xFBFCF8), hex(0xE3E8D8),
                                QColor::fromRgbF(0.13, 0.18, 0.10, 0.12), hex(0x1E2A17), hex(0x53604A),
                                hex(0x8A9680), hex(0x3E7C4E), hex(0x2C5A38), white(), hex(0xA9542C), hex(0x4E7F52),
                                hex(0x9A6B2A));
    return t;
}

const Theme& ocean()
{
    static const Theme t = make("ocean", "Ocean", ColorScheme::dark, hex(0x0F1B26), hex(0x172633), hex(0x1F3242),
                                whiteAt(0.09), hex(0xEAF1F6), hex(0x93A6B4), hex(0x5F7383), hex(0x49A6C9),
                                hex(0x2E7EA0), hex(0x07131B), hex(0xE08A5C), hex(0x64B79C), hex(0xE0AE6A));
    return t;
}

const Theme& aurora()
{
    static const Theme t = make("aurora", "Aurora", ColorScheme::dark, hex(0x14121D), hex(0x1E1B2B), hex(0x282438),
                                whiteAt(0.10), hex(0xF0EDF7), hex(0xA39CBA), hex(0x6E6688), hex(0x8E7BE0),
                                hex(0x6A57C0), hex(0x0C0A14), hex(0xE07AA8), hex(0x63C9B0), hex(0xE0A86A));
    return t;
}

const std::vector<Theme>& all()
{
    // The list holds copies, so an entry has a different address from the theme its function
    // returns; compare themes with ==, not by pointer. A theme missing from this list cannot be
    // found by forID().
    static const std::vector<Theme> list{paper(), slate(), forest(), ocean(), aurora()};
    return list;
}

// The match is exact and case-sensitive; an unknown or empty id gives the paper theme.
const Theme& forID(const QString& themeID)
{
    for (const Theme& t : all()) {
        if (t.id == themeID) {
            return t;
        }
    }
    return paper();
}

} // namespace Themes

namespace Fonts {

QFont system(qreal size, QFont::Weight weight)
{
    QFont f = QApplication::font();
    // A design size of 13 becomes 13 * 0.75 = 9.75 Qt points, and 38 becomes 28.5.
    f.setPointSizeF(size * kPointsPerDesignPoint);
    f.setWeight(weight);
    return f;
}

QFont monospaced(qreal size, QFont::Weight weight)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(size * kPointsPerDesignPoint);
    f.setWeight(weight);
    return f;
}

// Inverse of the conversion in system() and monospaced(): 9.75 points give 13 again. It needs a
// font sized in points, as pointSizeF() is -1 for one sized in pixels.
qreal designSize(const QFont& font) { return font.pointSizeF() / kPointsPerDesignPoint; }

QFont qvDisplay()
{
    QFont f = system(38, QFont::Bold);
    f.setStretch(QFont::Unstretched);
    return f;
}
QFont qvTitle() { return system(21, QFont::DemiBold); }
QFont qvHeadline() { return system(15, QFont::DemiBold); }
QFont qvBody() { return system(13, QFont::Normal); }
QFont qvBodyMedium() { return system(13, QFont::Medium); }
QFont qvCaption() { return system(11.5, QFont::Normal); }
QFont qvLabel() { return system(11, QFont::DemiBold); }

} // namespace Fonts

QLabel* sectionLabel(const QString& text, QWidget* parent) { return new SectionLabel(text, parent); }
QLabel* sectionLabel(const QString& lead, const QString& name, QWidget* parent)
{
    return new SectionLabel(lead, parent, name);
}

namespace {
// Sets both roles because widgets differ in which one they draw with: labels use WindowText, text
// entry fields use Text. The rest of the palette is kept.
void colourText(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace

void setTextColor(QWidget* widget, const QColor& color)
{
    // Without this, a role set earlier would still be registered and could paint over the fixed
    // colour at the next theme change.
    ThemeEnvironment::unfollow(widget, "qv.textColor");
    colourText(widget, color);
}

void setTextColor(QWidget* widget, ThemeRole role)
{
    // The role is a member pointer applied to the theme passed in, so the callback picks up the
    // new theme's colour rather than one captured now.
    ThemeEnvironment::follow(widget, "qv.textColor", [widget, role](const Theme& theme) {
        colourText(widget, theme.*role);
    });
}

void setTextColor(QWidget* widget, const ThemeColor& color)
{
    ThemeEnvironment::follow(widget, "qv.textColor", [widget, color](const Theme& theme) {
        colourText(widget, color(theme));
    });
}

void styleLabel(QLabel* label, const QFont& font, ThemeRole role)
{
    label->setFont(font);
    setTextColor(label, role);
}

void styleLabel(QLabel* label, const QFont& font, const ThemeColor& color)
{
    label->setFont(font);
    setTextColor(label, color);
}

QColor errorColor(const Theme& theme)
{
    // Chosen by colour scheme alone, so all dark themes share the lighter red and all light ones
    // the deeper red.
    return theme.colorScheme == ColorScheme::dark ? QColor(0xFF, 0x6B, 0x60) : QColor(0xD7, 0x26, 0x1E);
}

void paperBackground(QWidget* widget)
{
    // A child widget does not fill its background by default, so without this the Window colour
    // would not show.
    widget->setAutoFillBackground(true);
    // Has its own key, so a widget can follow the theme for its background and its text colour at
    // once. The palette is read inside the callback to keep text colours set in the meantime.
    ThemeEnvironment::follow(widget, "qv.paper", [widget](const Theme& theme) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, theme.paper);
        widget->setPalette(palette);
    });
}

void styleLabel(QLabel* label, const QFont& font, const QColor& color)
{
    // Ends any role following first, as in the fixed-colour setTextColor(), but here only
    // WindowText is set, the role a QLabel draws its text with.
    ThemeEnvironment::unfollow(label, "qv.textColor");
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace qv
